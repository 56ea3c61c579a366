// The engine's caches against what they stand for, each through the event
// that must void it: the argument layer a call site keeps (its base
// changes, its names change, a call from the site is still running), a
// token's lookup cache kept across calls, the lookup view a run keeps
// while names are rebound, the rebindings a kept round of `until` puts
// back, a token's answer to "was a name of this text ever bound", what a
// call site keeps: the names its frame binds for the callee's parameter
// list, whether the global scope binds any of them, the bodies of the
// texts it ran last and whether its built-in may be lent its arguments,
// a literal's kept Value once a name of its very text is bound, an exec
// text run inside its run against one run on its own, a compare body that
// binds new names run inside its run against one run on its own, the
// rounds of `each` that keep the names of their leading statements
// against rounds run afresh, a target written in place only where nothing
// else reaches its Value, the bodies run
// without a Run against the Run they stand for, the layer a block
// keeps for its new names, and the layers a call site keeps for each depth
// of recursion through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/registry.h"
#include "interp/run.h"
#include "value/convert.h"
#include "value/names.h"
#include "value/scope.h"
#include "value/value.h"
#include "value_builders.h"

namespace {

using drav::make_value;
using drav::Scope;
using drav::Value;
using drav::ValueRef;
using Model = std::map<std::string, Value*>;

const std::vector<std::string> kNames = {"arg0", "arg1", "arg2", "b", "self", "x", "y"};

// Integer Values 0..n-1.
std::vector<ValueRef> integer_values(int n) {
    std::vector<ValueRef> values;
    for (int i = 0; i < n; ++i) values.push_back(make_value(Value::integer(i)));
    return values;
}

// A loop scope binding every other name of the pool.
Scope loop_of_every_other_name(const std::vector<ValueRef>& values) {
    Scope loop;
    for (size_t k = 0; k < kNames.size(); k += 2) loop.bind(kNames[k], values[k % values.size()]);
    return loop;
}

// A target token for each name of the pool, as `index` and `where` have.
std::vector<drav::Token> name_tokens() {
    std::vector<drav::Token> targets;
    for (const std::string& name : kNames) targets.push_back(drav::Token{name, {}, {}, {}, {}});
    return targets;
}

// Every name of the pool looked up through its own cache, kept from one
// round to the next as a token keeps it, must find what the model holds.
void expect_lookups(const Scope& scope, const Model& model, std::vector<Scope::LookupCache>& caches,
                    std::vector<Scope::HeadCache>& heads, const std::string& where) {
    for (size_t k = 0; k < kNames.size(); ++k) {
        const auto it = model.find(kNames[k]);
        Value* want = it == model.end() ? nullptr : it->second;
        EXPECT_EQ(scope.get(kNames[k], caches[k]), want) << kNames[k] << " " << where;
        const ValueRef* head = scope.find(kNames[k], heads[k]);
        EXPECT_EQ(head ? head->get() : nullptr, want) << kNames[k] << " (head cache) " << where;
        EXPECT_EQ(scope.get(kNames[k]), want) << kNames[k] << " (plain) " << where;
    }
}

// What a call or block runs over: the scope around it, which sometimes
// binds or rebinds a name (a new layer or an entry replaced in place), and
// the scopes of runs still held, which sometimes end.
struct Around {
    Scope base;
    Model base_model;
    std::vector<Scope> running;
    std::vector<Model> running_models;
    void step(unsigned what, std::mt19937& rng, const std::vector<ValueRef>& values) {
        if (what == 0) {
            const std::string& name = kNames[rng() % kNames.size()];
            const ValueRef& v = values[rng() % values.size()];
            base.bind(name, v);
            base_model[name] = v.get();
        } else if (what == 1 && !running.empty()) {
            running.pop_back();
            running_models.pop_back();
        }
    }
};

// Calls from one site: the base (the caller's view) sometimes changes, the
// callee's names sometimes change, and some calls are made while an
// earlier call's scope is still held, some from inside it (recursion).
TEST(Caches, CallSiteLayerMatchesAMap) {
    std::mt19937 rng(29);
    std::vector<ValueRef> values;
    for (int i = 0; i < 16; ++i) values.push_back(make_value(Value::integer(i)));
    auto pick = [&] { return values[rng() % values.size()]; };

    // Two call sites: their layers of the same names over the same base
    // share a layout, and so do the caches of the body both sites call.
    Scope::KeptLayer sites[2];
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    Around around;  // the caller's view, and call scopes still held
    const Scope& base = around.base;
    const Model& base_model = around.base_model;
    std::vector<Scope>& running = around.running;
    std::vector<Model>& running_models = around.running_models;
    for (int round = 0; round < 3000; ++round) {
        const unsigned what = rng() % 10;
        around.step(what, rng, values);
        // A call from the body of a call still running (recursion) has
        // that call's scope as its base.
        const bool nested = !running.empty() && rng() % 3 == 0;
        const Scope& from = nested ? running.back() : base;
        // The callee's names: the default argument names, fewer or more of
        // them, or "self" after them.
        std::vector<const std::string*> names;
        const size_t count = rng() % 4;
        for (size_t i = 0; i < count; ++i) names.push_back(&kNames[i]);
        if (rng() % 3 == 0) names.push_back(&kNames[4]);
        std::vector<ValueRef> args;
        Model model = nested ? running_models.back() : base_model;
        for (const std::string* n : names) {
            args.push_back(pick());
            model[*n] = args.back().get();
        }
        Scope::KeptLayer& kept = sites[rng() % 2];
        Scope call;
        if (!call.bind_frame(from, kept, names, args, false)) {
            // A base of too many unsettled layers: bound one by one.
            call = from;
            for (size_t i = 0; i < names.size(); ++i) call.bind(*names[i], args[i]);
        }
        expect_lookups(call, model, caches, heads, "round " + std::to_string(round));
        if (rng() % 4 == 0) {
            running.push_back(call);  // still running when the next call comes
            running_models.push_back(model);
        } else {
            call.clear();
            kept.drop_values();
        }
    }
}

// The same calls with the stamp a call site gives its names: a call of
// the stamp of the last one over the same layer reuses the layer without
// comparing the names, and a new stamp for the same names (worked out
// again), another base, or a call from the site still held, each take the
// general way. Whether the call scope holds every global entry follows the
// base's bindings of the frame's names to global Values, which some rounds
// rebind in place, keeping the base's layer.
TEST(Caches, StampedFrameMatchesAMap) {
    std::mt19937 rng(41);
    std::vector<ValueRef> values = integer_values(16);
    ValueRef global = make_value(Value::integer(99));
    drav::mark_global(*global);
    auto pick = [&] { return values[rng() % values.size()]; };
    Scope::KeptLayer kept;
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    Around around;
    around.base.overlay_globals(Scope());
    around.base.bind("x", pick());
    around.base_model["x"] = around.base.get("x");
    ASSERT_TRUE(around.base.globals_intact());
    std::map<size_t, uint64_t> stamps;  // by the names' count and "self"
    int marked_intact = 0;
    int slotted = 0;
    for (int round = 0; round < 3000; ++round) {
        const unsigned what = rng() % 12;
        around.step(what, rng, values);
        if (what == 2) {
            // A name of the base rebound to a global Value, or to another.
            const std::string& name = kNames[rng() % 3];
            ValueRef v = rng() % 2 ? global : pick();
            around.base.bind(name, v);
            around.base_model[name] = v.get();
        }
        // (Replacing a global Value clears the mark for good; the globals
        // written over the base again set it.)
        if (!around.base.globals_intact()) around.base.overlay_globals(Scope());
        // Calls still held end soon, so that most calls find the layer free.
        if (!around.running.empty() && rng() % 2 == 0) around.step(1, rng, values);
        const bool nested = !around.running.empty() && rng() % 3 == 0;
        const Scope& from = nested ? around.running.back() : around.base;
        std::vector<const std::string*> names;
        // Most calls bind the names of the call before.
        static size_t count = 1;
        static bool self = false;
        if (rng() % 4 == 0) {
            count = rng() % 4;
            self = rng() % 3 == 0;
        }
        for (size_t i = 0; i < count; ++i) names.push_back(&kNames[i]);
        if (self) names.push_back(&kNames[4]);
        uint64_t& stamp = stamps[count * 2 + self];
        if (stamp == 0 || rng() % 10 == 0) stamp = Scope::new_names_stamp();
        std::vector<ValueRef> args;
        Model model = nested ? around.running_models.back() : around.base_model;
        for (const std::string* n : names) {
            args.push_back(pick());
            model[*n] = args.back().get();
        }
        bool intact = from.globals_intact();
        for (const std::string* n : names) {
            const Scope::Entry* e = from.entry(*n);
            if (e && drav::detail::is_global(e->value.get())) intact = false;
        }
        Scope call;
        const std::string where = "round " + std::to_string(round);
        if (rng() % 2 == 0 && Scope::frame_ready(from, kept, stamp, names.size())) {
            // The arguments written into the layer's slots, in place where
            // nothing else holds the slot's Value, then the layer bound.
            ++slotted;
            for (size_t i = 0; i < names.size(); ++i) {
                Value* slot = kept.slot(i);
                // (Offered only when nothing else can see a write into it.)
                if (slot) {
                    EXPECT_EQ(slot->handles(), 1u) << where;
                }
                if (slot && rng() % 2 == 0) {
                    *slot = Value(*args[i]);
                    model[*names[i]] = slot;
                } else {
                    kept.put(i, args[i]);
                }
            }
            call.bind_ready_frame(from, kept, names, false, false);
            if (call.globals_intact()) {
                EXPECT_TRUE(intact) << where;
            }
        } else if (!call.bind_frame(from, kept, names, args, false, false, stamp)) {
            call = from;
            for (size_t i = 0; i < names.size(); ++i) call.bind(*names[i], args[i]);
        } else if (call.globals_intact()) {
            // (Marked as not holding them when it may: a run then writes
            // the globals over it, which is always right.)
            EXPECT_TRUE(intact) << where;
            ++marked_intact;
        }
        expect_lookups(call, model, caches, heads, where);
        if (rng() % 8 == 0) {
            around.running.push_back(call);
            around.running_models.push_back(model);
        } else {
            call.clear();
            kept.end_call();
        }
    }
    EXPECT_GT(marked_intact, 500);
    EXPECT_GT(slotted, 500);
}

// Calls through two sites, nested at random (a call from the body of the
// call last made, through either site, is a recursion through it): each
// call takes the layer of its depth at its site and counts as running
// until it ends, so that a call at a depth reached before finds that
// depth's layer, ready (the same stamp over the same layer below, the
// caller's layer of the same names left out) or refilled; past the
// deepest kept depth a call gets a layer of its own. Every call's lookups
// against a map, through caches kept across all calls.
TEST(Caches, RecursionFramesMatchAMap) {
    std::mt19937 rng(53);
    std::vector<ValueRef> values = integer_values(16);
    auto pick = [&] { return values[rng() % values.size()]; };
    Scope::KeptFrames sites[2];
    struct SiteNames {
        size_t count = 1;
        bool self = false;
        uint64_t stamp = Scope::new_names_stamp();
    } site_names[2];
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    Scope base;
    Model base_model;
    base.bind("x", pick());
    base_model["x"] = base.get("x");
    // The calls running, innermost last, each counted as running at its
    // site while it lasts.
    struct Call {
        Scope scope;
        Model model;
        std::unique_ptr<Scope::KeptFrames::Running> running;
    };
    std::vector<Call> calls;
    int ready_deep = 0, deepest = 0;
    for (int round = 0; round < 6000; ++round) {
        const std::string where = "round " + std::to_string(round);
        const unsigned what = rng() % 16;
        if (what == 0 && calls.empty()) {
            const std::string& name = kNames[rng() % kNames.size()];
            ValueRef v = pick();
            base.bind(name, v);
            base_model[name] = v.get();
        }
        // Runs end innermost first, and now and then all at once.
        if (what < 4 && !calls.empty()) {
            const size_t keep = rng() % 100 == 0 ? 0 : calls.size() - 1;
            while (calls.size() > keep) {
                calls.back().scope.clear();
                calls.pop_back();
            }
        }
        const size_t at = rng() % 2;
        SiteNames& n = site_names[at];
        if (rng() % 50 == 0) {
            n.count = rng() % 3 + 1;
            n.self = rng() % 2 == 0;
            n.stamp = Scope::new_names_stamp();
        }
        std::vector<const std::string*> names;
        for (size_t i = 0; i < n.count; ++i) names.push_back(&kNames[i]);
        if (n.self) names.push_back(&kNames[4]);
        const Scope& from = calls.empty() ? base : calls.back().scope;
        Model model = calls.empty() ? base_model : calls.back().model;
        std::vector<ValueRef> args;
        for (const std::string* name : names) {
            args.push_back(pick());
            model[*name] = args.back().get();
        }
        Scope::KeptLayer& frame = sites[at].current();
        Call call{Scope(), model, nullptr};
        if (Scope::frame_ready(from, frame, n.stamp, names.size())) {
            if (sites[at].running() > 0) ++ready_deep;
            for (size_t i = 0; i < names.size(); ++i) frame.put(i, args[i]);
            call.scope.bind_ready_frame(from, frame, names, false, false);
        } else if (!call.scope.bind_frame(from, frame, names, args, false, false, n.stamp)) {
            // A base of too many unsettled layers: bound one by one.
            call.scope = from;
            for (size_t i = 0; i < names.size(); ++i) call.scope.bind(*names[i], args[i]);
        }
        call.running = std::make_unique<Scope::KeptFrames::Running>(sites[at], frame);
        expect_lookups(call.scope, call.model, caches, heads, where);
        deepest = std::max(deepest, static_cast<int>(sites[at].running()));
        if (rng() % 3 == 0) {
            call.scope.clear();
        } else {
            calls.push_back(std::move(call));
        }
    }
    while (!calls.empty()) {
        calls.back().scope.clear();
        calls.pop_back();
    }
    EXPECT_GT(ready_deep, 500);
    EXPECT_GT(deepest, static_cast<int>(Scope::KeptFrames::kMaxKeptDepth));
}

// A call over the scope of a running call leaves the running call's layer
// out below its own only when that layer binds no other names: one of the
// same shared layout (the same names), or one whose names it rebinds all.
// A layer of as many other names stays visible.
TEST(Caches, FrameLeavesOutOnlyALayerItHidesWhole) {
    const std::vector<const std::string*> ours = {&kNames[0], &kNames[1]};    // arg0 arg1
    const std::vector<const std::string*> others = {&kNames[3], &kNames[5]};  // b x
    Scope base;
    base.bind("y", make_value(Value::integer(9)));
    Scope::KeptLayer site;
    const uint64_t stamp = Scope::new_names_stamp();
    auto args = [](int a, int b) {
        return std::vector<ValueRef>{make_value(Value::integer(a)), make_value(Value::integer(b))};
    };
    // The integer a name is bound to, -1 when it is not bound.
    auto value_of = [](const Scope& scope, const char* name) {
        const Value* v = scope.get(name);
        return v ? v->int_value() : -1;
    };
    // The site's layer is filled for its names once.
    {
        std::vector<ValueRef> first = args(1, 2);
        Scope call;
        ASSERT_TRUE(call.bind_frame(base, site, ours, first, false, false, stamp));
    }
    site.end_call();
    // A call running from another site, then one from the site over its
    // scope: the running call's layer stays visible unless its names are
    // the same.
    const struct {
        std::vector<const std::string*> running;
        std::map<std::string, int64_t> want;
    } cases[] = {
        {others, {{"b", 3}, {"x", 4}, {"arg0", 5}, {"arg1", 6}, {"y", 9}}},
        {ours, {{"arg0", 5}, {"arg1", 6}, {"y", 9}}},
    };
    for (const auto& c : cases) {
        Scope::KeptLayer elsewhere;
        std::vector<ValueRef> running_args = args(3, 4);
        Scope running;
        ASSERT_TRUE(running.bind_frame(base, elsewhere, c.running, running_args, false, false,
                                       Scope::new_names_stamp()));
        std::vector<ValueRef> mine = args(5, 6);
        Scope call;
        ASSERT_TRUE(call.bind_frame(running, site, ours, mine, false, false, stamp));
        for (const auto& [name, want] : c.want) EXPECT_EQ(value_of(call, name.c_str()), want) << name;
        call.clear();
        site.end_call();
    }
}

// What a call site's layer keeps of "self" after a method call: an object
// that something else holds too stays (the next call on it finds it in
// place), and nothing else bound as "self": an object held by nothing
// else, or another kind of Value.
TEST(Caches, FrameKeepsOnlyASelfHeldElsewhere) {
    const std::vector<const std::string*> names = {&kNames[0], &kNames[4]};  // arg0 self
    auto object = [] {
        Value v;
        v.type = drav::Type::Scaffold;
        return v;
    };
    const struct {
        const char* what;
        Value self;
        bool held_elsewhere;
        bool stays;
    } cases[] = {
        {"an object held elsewhere", object(), true, true},
        {"an object held by nothing else", object(), false, false},
        {"a string held elsewhere", Value::string("s"), true, false},
    };
    Scope base;
    base.bind("x", make_value(Value::integer(1)));
    for (const auto& c : cases) {
        Scope::KeptLayer kept;
        ValueRef outside = make_value(Value(c.self));
        {
            std::vector<ValueRef> args = {make_value(Value::integer(1)), outside};
            Scope call;
            ASSERT_TRUE(call.bind_frame(base, kept, names, args, false, false, Scope::new_names_stamp()));
        }
        if (!c.held_elsewhere) outside = ValueRef();
        kept.end_call();
        // (A Value let go leaves its entry empty.)
        EXPECT_TRUE(kept.slot_holds(1, c.stays ? outside : ValueRef())) << c.what;
    }
}

// The room a call site's layer keeps for the next call's arguments: only
// a plain number that nothing but the layer holds stays after the call,
// and it is offered only while no Scope holds the layer.
TEST(Caches, FrameRoomOnlyWhatNothingElseHolds) {
    const std::vector<const std::string*> names = {&kNames[0], &kNames[1]};
    Scope base;
    base.bind("x", make_value(Value::integer(1)));
    Scope::KeptLayer kept;
    const uint64_t stamp = Scope::new_names_stamp();
    ValueRef elsewhere;
    auto call_with = [&](ValueRef a, ValueRef b) {
        std::vector<ValueRef> args = {std::move(a), std::move(b)};
        Scope call;
        EXPECT_TRUE(call.bind_frame(base, kept, names, args, false, false, stamp));
        return call;
    };
    {
        Scope call = call_with(make_value(Value::integer(1)), make_value(Value::string("s")));
        EXPECT_FALSE(kept.spare(0)) << "offered while the call runs";
        elsewhere = *call.find("arg0");
    }
    kept.end_call();
    EXPECT_FALSE(kept.spare(0)) << "held elsewhere";
    EXPECT_FALSE(kept.spare(1)) << "a string stays no room";
    elsewhere = ValueRef();
    {
        Scope call = call_with(make_value(Value::integer(2)), make_value(Value::floating(0.5)));
    }
    kept.end_call();
    ValueRef room = kept.spare(0);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->int_value(), 2);
    EXPECT_TRUE(kept.spare(1));
    EXPECT_FALSE(kept.spare(2));
    // The room, written in place, is what the next call binds.
    room->set_int(7);
    ValueRef other = kept.spare(1);
    {
        Scope call = call_with(std::move(room), std::move(other));
        EXPECT_EQ(call.get("arg0")->int_value(), 7);
        EXPECT_EQ(call.get("x")->int_value(), 1);
    }
    kept.end_call();
    // A Value changed to another kind in the call is let go.
    {
        Scope call = call_with(kept.spare(0), kept.spare(1));
        *call.get("arg0") = Value::string("t");
    }
    kept.end_call();
    EXPECT_FALSE(kept.spare(0));
    EXPECT_TRUE(kept.spare(1));
}

// A block's new names bound in the layer it keeps from one run to the
// next: the view around it sometimes changes (a name bound or rebound), the
// block's names sometimes change, and some runs start while an earlier
// run's view is still held (the block running inside itself).
TEST(Caches, BlockLayerMatchesAMap) {
    std::mt19937 rng(31);
    std::vector<ValueRef> values = integer_values(16);
    auto pick = [&] { return values[rng() % values.size()]; };
    Scope::KeptLayer kept;
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    Around around;
    std::vector<Scope>& running = around.running;
    for (int round = 0; round < 3000; ++round) {
        const unsigned what = rng() % 8;
        around.step(what, rng, values);
        const bool nested = !running.empty() && rng() % 3 == 0;
        Scope view = nested ? running.back() : around.base;
        Model model = nested ? around.running_models.back() : around.base_model;
        // One or two names, the first most often the same one.
        const size_t count = 1 + rng() % 2;
        for (size_t i = 0; i < count; ++i) {
            const std::string& name = kNames[rng() % 4 == 0 ? rng() % kNames.size() : 5];
            ValueRef v = pick();
            model[name] = v.get();
            view.bind_kept(name, std::move(v), rng() % 2 == 0, kept);
            expect_lookups(view, model, caches, heads, "round " + std::to_string(round));
        }
        if (rng() % 4 == 0) {
            running.push_back(view);
            around.running_models.push_back(model);
        } else {
            view.clear();
            kept.drop_values();
        }
    }
}

// The lookup view a run keeps is bound along with the working scopes; it
// must stay what a view built afresh from them would be.
Model view_of(const Scope& outer, const Scope& local) {
    Model m;
    for (const auto& e : local) m[e.name] = e.value.get();
    for (const auto& e : outer) m[e.name] = e.value.get();
    return m;
}

TEST(Caches, KeptViewMatchesARebuiltOne) {
    std::mt19937 rng(7);
    std::vector<ValueRef> values;
    for (int i = 0; i < 8; ++i) values.push_back(make_value(Value::integer(i)));
    Scope outer_in, local_in;
    outer_in.bind("x", values[0]);
    outer_in.bind("self", values[1]);
    local_in.bind("y", values[2]);
    drav::Run run(&outer_in, &local_in);
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    for (int round = 0; round < 2000; ++round) {
        const std::string& name = kNames[rng() % kNames.size()];
        if (rng() % 2) run.bind(name, values[rng() % values.size()], rng() % 2 == 0);
        else if (!run.find(name)) run.bind_new(name, values[rng() % values.size()]);
        expect_lookups(run.lookup_view(), view_of(run.outer, run.local), caches, heads,
                       "round " + std::to_string(round));
    }
}

// A kept round of `until` puts back the outer bindings it replaced: the
// next round sees the loop scope as a fresh run would.
TEST(Caches, KeptRoundPutsBackItsRebindings) {
    std::mt19937 rng(11);
    std::vector<ValueRef> values;
    for (int i = 0; i < 8; ++i) values.push_back(make_value(Value::integer(i)));
    Scope loop;
    for (size_t k = 0; k < kNames.size(); k += 2) loop.bind(kNames[k], values[k % values.size()]);
    drav::Run run(&loop, &loop);
    run.keep_rounds();
    const Model start = view_of(run.outer, run.local);
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    for (int round = 0; round < 500; ++round) {
        const uint64_t changes = run.changes;
        for (int i = 0; i < 3; ++i) {
            const std::string& name = kNames[2 * (rng() % ((kNames.size() + 1) / 2))];
            run.bind(name, values[rng() % values.size()], rng() % 2 == 0);
            expect_lookups(run.lookup_view(), view_of(run.outer, run.local), caches, heads, "in the round");
        }
        EXPECT_EQ(run.changes, changes) << "rebinding outer names is no change of the local scope";
        run.undo_round_rebinds();
        expect_lookups(run.lookup_view(), start, caches, heads, "after round " + std::to_string(round));
    }
}

// The targets of `index` and `where` rebind through the caches their
// tokens keep (the outer scope's entry, the view's entry), and a kept round
// puts those rebindings back through the entries it noted: through names
// added, the view rebuilt and plain bindings in between, every lookup
// finds what a map of the same bindings holds.
TEST(Caches, TargetRebindingsFollowTheScopes) {
    std::mt19937 rng(17);
    const std::vector<ValueRef> values = integer_values(8);
    Scope loop = loop_of_every_other_name(values);
    std::optional<drav::Run> kept;
    const std::vector<drav::Token> targets = name_tokens();
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    for (int round = 0; round < 500; ++round) {
        // As run_loop_round keeps its Run.
        if (!kept) {
            kept.emplace(&loop, &loop);
            kept->keep_rounds();
        }
        drav::Run& run = *kept;
        const Model start = view_of(run.outer, run.local);
        const uint64_t changes = run.changes;
        for (int i = 0; i < 4; ++i) {
            const size_t k = rng() % kNames.size();
            const unsigned what = rng() % 8;
            if (what == 0) {
                run.lookup_view();
                run.scopes_changed();  // as exec does: the view is made again
            } else if (what == 1) {
                run.bind(kNames[k], values[rng() % values.size()]);
            } else {
                run.bind_target(targets[k], values[rng() % values.size()], rng() % 2 == 0);
            }
            expect_lookups(run.lookup_view(), view_of(run.outer, run.local), caches, heads, "in the round");
        }
        if (run.changes != changes) {
            loop = std::move(run.local);
            kept.reset();
            continue;
        }
        run.undo_round_rebinds();
        expect_lookups(run.lookup_view(), start, caches, heads, "after round " + std::to_string(round));
    }
}

// A kept round whose replaced bindings all belong to names the body's
// leading statements rebind leaves the put-back to them; a round that
// replaced any other name puts everything back. Either way, once the next
// round's leading rebinds are made, every lookup finds what a put-back
// followed by those rebinds gives; binding a name to the Value it holds
// changes nothing and notes nothing.
TEST(Caches, PutBackLeftToTheLeadingRebinds) {
    std::mt19937 rng(23);
    const std::vector<ValueRef> values = integer_values(4);
    Scope loop = loop_of_every_other_name(values);
    const std::vector<drav::Token> targets = name_tokens();
    // "arg0" and "self" (bound in the loop scope) lead the body.
    const std::vector<size_t> leading = {0, 4};
    const std::vector<std::string_view> leading_names = {kNames[0], kNames[4]};
    drav::Run run(&loop, &loop);
    run.keep_rounds();
    const Model start = view_of(run.outer, run.local);
    std::vector<Scope::LookupCache> caches(kNames.size());
    std::vector<Scope::HeadCache> heads(kNames.size());
    int deferred = 0;
    for (int round = 0; round < 500; ++round) {
        Model want = start;
        for (size_t k : leading) {
            Value* v = values[rng() % values.size()].get();
            run.bind_target(targets[k], ValueRef(v), true);
            want[kNames[k]] = v;
        }
        expect_lookups(run.lookup_view(), want, caches, heads, "after the leading rebinds");
        if (rng() % 3 == 0) {
            // Another outer name: the put-back must be made.
            const size_t k = 2 * (rng() % ((kNames.size() + 1) / 2));
            run.bind_target(targets[k], values[rng() % values.size()], rng() % 2 == 0);
        }
        if (run.rebinds_pending() && run.rebinds_left_as_before()) {
            // Left as before: no other name was replaced since.
            EXPECT_TRUE(run.rebinds_among(leading_names));
            ++deferred;
        } else if (run.rebinds_pending() && run.rebinds_among(leading_names)) {
            run.leave_rebinds();
            ++deferred;
        } else {
            run.undo_round_rebinds();
            expect_lookups(run.lookup_view(), start, caches, heads, "after round " + std::to_string(round));
        }
    }
    EXPECT_GT(deferred, 100);
    // Rebinding to the very Value bound leaves nothing to put back.
    run.undo_round_rebinds();
    const Value* bound = run.outer.get(kNames[4]);
    run.bind_target(targets[4], ValueRef(const_cast<Value*>(bound)), false);
    EXPECT_FALSE(run.rebinds_pending());
}

// The working scopes of a run as texts, name by name (outer entries win).
std::map<std::string, std::string> texts_of(drav::Run& run) {
    std::map<std::string, std::string> out;
    for (const auto& e : run.lookup_view()) out[e.name] = drav::text_form(*e.value);
    return out;
}

// Scopes to run exec texts on: x, y and the list l in the outer scope,
// k in the local one, all Values of their own.
struct ExecScopes {
    Scope outer, local;
    ExecScopes() {
        outer.bind("x", make_value(Value::integer(1)));
        outer.bind("y", make_value(Value::integer(2)));
        outer.bind("l", make_value(drav::testing::list_of({Value::integer(5), Value::integer(6)})));
        local.bind("k", make_value(Value::integer(3)));
    }
};

// An exec text run inside the run around it leaves the scopes as a run of
// its own on the run's working scopes does (run_body, then the scopes
// replaced as a whole). It keeps the run's view (the very layout while it
// only changes Values in place) and its count of changes while it binds
// nothing in the local scope; a local binding is one change.
TEST(Caches, ExecTextInTheRunMatchesARunOfItsOwn) {
    // What a text does to the names: changes Values in place, rebinds
    // names of the outer scope, or binds in the local scope.
    enum class Does { InPlace, Rebinds, BindsLocal };
    const struct {
        const char* text;
        Does does;
    } cases[] = {
        {"", Does::InPlace},
        {"x += 1", Does::InPlace},
        {"x = (y * 3)\ny += x", Does::InPlace},
        {"add l 7\nremove l 0", Does::InPlace},
        {"index l 1 x", Does::Rebinds},
        {"where l 6 y", Does::Rebinds},
        {"list l\nadd l k", Does::Rebinds},
        {"k += 10\nindex l 0 k", Does::BindsLocal},
        {"n = 4\nn += x", Does::BindsLocal},
        {"index l 0 fresh", Does::BindsLocal},
    };
    for (const auto& c : cases) {
        ExecScopes a, b;
        auto body = drav::compile_body_cached(c.text);
        ASSERT_TRUE(body->may_exec_inline) << c.text;
        drav::Run in_run(&a.outer, &a.local);
        const uint64_t layout = in_run.lookup_view().layout_id();
        const uint64_t changes = in_run.changes;
        ASSERT_TRUE(drav::run_exec_inline(in_run, *body)) << c.text;
        EXPECT_EQ(in_run.changes, changes + (c.does == Does::BindsLocal ? 1 : 0)) << c.text;
        if (c.does == Does::InPlace) {
            EXPECT_EQ(in_run.lookup_view().layout_id(), layout) << c.text;
        }
        drav::Run own(&b.outer, &b.local);
        drav::run_body(*body, &own.outer, &own.outer, &own.local);
        own.scopes_changed();
        EXPECT_EQ(texts_of(in_run), texts_of(own)) << c.text;
        EXPECT_EQ(view_of(in_run.outer, in_run.local).size(), texts_of(own).size()) << c.text;
    }
}

// A compare body that binds new names runs inside the run around it with
// those names in the view alone: the scopes, the block's result and the
// Values are what a run of its own (run_block_kept) leaves, the run's
// local scope binds no more names, and its view is the very one it had. The
// body's caches of the view around it follow a name bound there between
// runs.
TEST(Caches, BlockNewNamesInTheRunMatchARunOfTheirOwn) {
    const char* bodies[] = {
        "index l 0 fresh\nx += fresh",
        "where l 6 at\ny = (at + 10)",
        "n = 4\nn += x\nx = n",
        "index l 1 x\nindex l 0 e\ne = 9",
        "compare 1 {\n    index l 0 inner\n    x += inner\n}\nindex l 1 outer\ny += outer",
        "where l 5 at\ncompare (at == 0) {\n    end (at + 1)\n}\nx = 0",
        "index l 0 k\nindex l 1 twice\nindex l 0 twice\nk += twice",
    };
    for (const char* text : bodies) {
        ExecScopes a, b;
        auto body = drav::compile_body_cached(text);
        ASSERT_TRUE(body->may_run_inline) << text;
        drav::Run in_run(&a.outer, &a.local);
        drav::Run own(&b.outer, &b.local);
        for (int round = 0; round < 4; ++round) {
            if (round == 2) {
                // A name bound around the body between its runs.
                in_run.bind_new("w" + std::to_string(round), make_value(Value::integer(round)));
                own.bind_new("w" + std::to_string(round), make_value(Value::integer(round)));
            }
            const uint64_t layout = in_run.lookup_view().layout_id();
            const size_t local_names = in_run.local.size();
            ASSERT_TRUE(drav::run_block_inline(in_run, *body)) << text;
            EXPECT_EQ(in_run.local.size(), local_names) << text;
            EXPECT_EQ(in_run.lookup_view().layout_id(), layout) << text;
            const drav::RunResult result = drav::run_block_kept(*body, own.lookup_view());
            EXPECT_EQ(in_run.ended, result.ended) << text;
            if (in_run.ended) {
                EXPECT_EQ(drav::text_form(in_run.block_result), drav::text_form(result.block_result)) << text;
                in_run.ended = in_run.stopped = false;
            }
            EXPECT_EQ(texts_of(in_run), texts_of(own)) << text << " round " << round;
            EXPECT_FALSE(in_run.lookup_view().contains("fresh") || in_run.lookup_view().contains("at") ||
                         in_run.lookup_view().contains("n") || in_run.lookup_view().contains("e"))
                << text;
        }
    }
}

// A Scope's bindings as texts, name by name.
std::map<std::string, std::string> texts_of(const Scope& scope) {
    std::map<std::string, std::string> out;
    for (const auto& e : scope) out[e.name] = drav::text_form(*e.value);
    return out;
}

// Rounds of `each` whose new names are all targets of the leading `index`
// and `where` statements keep their Run, the names left bound for the next
// round to bind again: the block scope is, round by round, what rounds
// run afresh (run_body) leave. A round that binds another new name drops
// the Run.
TEST(Caches, EachRoundsKeepTheirLeadingNames) {
    const struct {
        const char* text;
        bool kept;
    } cases[] = {
        {"where l element at\nx += at", true},
        {"index l element e\nwhere l e at\ny += (at + e)\nx = e", true},
        {"where l element at\ncompare (at == 0) {\n    fresh = 1\n}\nx += at", true},
        {"where l element at\nx += at\ncount = x", false},
        {"x += 1\nwhere l element at", false},
    };
    const int elements[] = {0, 1, 1, 0, 2, 1};
    for (const auto& c : cases) {
        auto body = drav::compile_body_cached(c.text);
        Scope kept_block, fresh_block;
        for (Scope* block : {&kept_block, &fresh_block}) {
            block->bind("l", make_value(drav::testing::list_of({Value::integer(1), Value::integer(0), Value::integer(2)})));
            block->bind("x", make_value(Value::integer(0)));
            block->bind("y", make_value(Value::integer(0)));
        }
        std::optional<drav::Run> kept;
        drav::ElementCaches caches;
        for (size_t round = 0; round < std::size(elements); ++round) {
            const drav::RunResult result =
                drav::run_each_round(*body, kept_block, make_value(Value::integer(elements[round])), kept, caches);
            ASSERT_FALSE(result.ended) << c.text;
            fresh_block.bind("element", make_value(Value::integer(elements[round])));
            drav::run_body(*body, &fresh_block, &fresh_block, nullptr);
            const Scope& now = kept ? kept->outer : kept_block;
            EXPECT_EQ(texts_of(now), texts_of(fresh_block)) << c.text << " round " << round;
            if (round > 0) {
                EXPECT_EQ(kept.has_value(), c.kept) << c.text << " round " << round;
            }
        }
    }
}

// A target rebound to a fresh Value is written into the Value it is bound
// to only where nothing else reaches that Value: another handle, a second
// name for a list element, or a layer another Scope holds leaves the
// binding to bind_target, and what the names see is the same either way.
TEST(Caches, OverwriteUnseenOnlyWhereNothingElseReaches) {
    Scope caller;
    caller.bind("shared", make_value(Value::integer(1)));
    caller.bind("l", make_value(drav::testing::list_of({Value::integer(7)})));
    drav::Run run(&caller, nullptr);
    drav::Token t{"t", {}, {}, {}, {}};
    drav::Token shared{"shared", {}, {}, {}, {}};
    run.bind_new("t", make_value(Value::integer(0)));
    Value* first = run.lookup_view().get("t");
    // Held by its entries alone: written in place.
    ASSERT_TRUE(run.overwrite_unseen("t", t.lookup, t.view_lookup, Value::integer(5)));
    EXPECT_EQ(run.lookup_view().get("t"), first);
    EXPECT_EQ(first->int_value(), 5);
    ASSERT_TRUE(run.overwrite_unseen("t", t.lookup, t.view_lookup, Value::string("q")));
    EXPECT_EQ(drav::text_form(*first), "q");
    // Another handle sees it: left alone.
    ValueRef extra(first);
    EXPECT_FALSE(run.overwrite_unseen("t", t.lookup, t.view_lookup, Value::integer(6)));
    EXPECT_EQ(drav::text_form(*extra), "q");
    extra = ValueRef();
    // A second name for a list element.
    run.bind_target(t, run.lookup_view().get("l")->items()[0], true);
    EXPECT_FALSE(run.overwrite_unseen("t", t.lookup, t.view_lookup, Value::integer(8)));
    EXPECT_EQ(run.lookup_view().get("l")->items()[0]->int_value(), 7);
    // A name of the caller's scope, whose layer the caller holds too.
    EXPECT_FALSE(run.overwrite_unseen("shared", shared.lookup, shared.view_lookup, Value::integer(9)));
    EXPECT_EQ(caller.get("shared")->int_value(), 1);
    // A name bound nowhere.
    drav::Token none{"none", {}, {}, {}, {}};
    EXPECT_FALSE(run.overwrite_unseen("none", none.lookup, none.view_lookup, Value::integer(1)));
}

// What an exec text cannot be proven to do in the run around it gets a run
// of its own: a text that ends or runs statements of its own, a run that
// ended, a run whose scopes no longer hold a global entry unchanged.
TEST(Caches, ExecTextDeclinedRunsOnItsOwn) {
    for (const char* text : {"end", "x = 1\nend 2", "compare 1 {\n x = 2\n}", "each l {\n x = 2\n}",
                             "until 0 {\n x = 2\n}", "exec \"x = 2\"", "also \"lib\"", "class c \"{}\""}) {
        EXPECT_FALSE(drav::compile_body_cached(text)->may_exec_inline) << text;
    }
    auto body = drav::compile_body_cached("x += 1");
    ExecScopes a;
    drav::Run ended(&a.outer, &a.local);
    ended.ended = true;
    EXPECT_FALSE(drav::run_exec_inline(ended, *body));
    const Scope saved = drav::global_scope();
    ValueRef global = make_value(Value::integer(1));
    drav::mark_global(*global);
    drav::global_scope().bind("gl", global);
    drav::Run run(&a.outer, &a.local);
    ASSERT_TRUE(drav::run_exec_inline(run, *body));
    run.bind("gl", make_value(Value::integer(2)));
    EXPECT_FALSE(run.outer.globals_intact());
    EXPECT_FALSE(drav::run_exec_inline(run, *body));
    drav::global_scope() = saved;
    EXPECT_EQ(texts_of(run)["x"], "2");
}

// A rebinding through a remembered entry is made only while the entry is
// still the name's own in the Scope's newest layer: after names moved it
// or the layer was copied, it is refused and nothing else is touched.
TEST(Caches, RebindAtRefusesAStaleEntry) {
    std::vector<ValueRef> v;
    for (int i = 0; i < 6; ++i) v.push_back(make_value(Value::integer(i)));
    Scope scope;
    scope.bind("m", v[0]);
    scope.bind("x", v[1]);
    const Scope::Entry* at = scope.entry("x");
    ValueRef r = v[2];
    ASSERT_TRUE(scope.rebind_at(at, "x", r, false));
    EXPECT_EQ(scope.get("x"), v[2].get());
    scope.bind("a", v[3]);  // "a" goes before "x": entries move
    ValueRef s = v[4];
    if (scope.rebind_at(at, "x", s, false)) {
        EXPECT_EQ(scope.get("x"), v[4].get());
    } else {
        EXPECT_EQ(scope.get("x"), v[2].get());
    }
    EXPECT_EQ(scope.get("a"), v[3].get());
    EXPECT_EQ(scope.get("m"), v[0].get());
    Scope copy = scope;  // the newest layer is shared now
    ValueRef t = v[5];
    EXPECT_FALSE(scope.rebind_at(scope.entry("x"), "x", t, false));
    EXPECT_EQ(copy.get("x"), scope.get("x"));
}

// A rebinding through the entry a lookup just gave compares no name, but
// is still made only in the Scope's own newest layer: an entry of a
// layer shared with a copy, or of a layer below, is refused untouched.
TEST(Caches, RebindFoundOnlyInTheOwnNewestLayer) {
    std::vector<ValueRef> v;
    for (int i = 0; i < 5; ++i) v.push_back(make_value(Value::integer(i)));
    Scope scope;
    scope.bind("x", v[0]);
    ValueRef r = v[1];
    ASSERT_TRUE(scope.rebind_found(scope.entry("x"), r, false));
    EXPECT_EQ(scope.get("x"), v[1].get());
    Scope copy = scope;  // the newest layer is shared now
    ValueRef s = v[2];
    EXPECT_FALSE(scope.rebind_found(scope.entry("x"), s, false));
    EXPECT_EQ(copy.get("x"), v[1].get());
    EXPECT_EQ(scope.get("x"), v[1].get());
    scope.bind("y", v[3]);  // a layer of its own over the shared one, or a copy of it
    ValueRef t = v[4];
    const Scope::Entry* at = scope.entry("x");
    if (scope.rebind_found(at, t, false)) {
        EXPECT_EQ(scope.get("x"), v[4].get());
    } else {
        EXPECT_EQ(scope.get("x"), v[1].get());
    }
    EXPECT_EQ(copy.get("x"), v[1].get());
    EXPECT_EQ(copy.get("y"), nullptr);
}

// A token's answer is asked again once a new name that looks like a
// literal was bound anywhere.
TEST(Caches, OddNameFactFollowsNewNames) {
    drav::OddNameFact fact;
    const std::string text = "4711.5";
    EXPECT_FALSE(fact.bound_now(text));
    Scope scope;
    scope.bind("~unrelated", make_value());
    EXPECT_FALSE(fact.bound_now(text));
    scope.bind(text, make_value());
    EXPECT_TRUE(fact.bound_now(text));
    EXPECT_TRUE(drav::may_be_bound(text));
    EXPECT_FALSE(drav::may_be_bound("4711.6"));
    EXPECT_TRUE(drav::may_be_bound("plain_name"));
}

// A literal's Value is kept with its token, but a name bound with the
// literal's very text is read from then on, in place and in a copy.
TEST(Caches, KeptLiteralsYieldToNamesOfTheirText) {
    for (const std::string text : {"-4712", "\"kept q\"", "4712.25", "4713"}) {
        Scope scope;
        const std::string source = "(" + text + ")";  // the form views it
        const auto expr = drav::compile_expr(source);
        const Value* kept = drav::value_in_place(*expr, scope);
        ASSERT_NE(kept, nullptr) << text;
        EXPECT_NE(drav::text_form(drav::evaluate_compiled(*expr, scope, true)), "bound") << text;
        scope.bind(text, make_value(Value::string("bound")));
        EXPECT_EQ(drav::value_in_place(*expr, scope), scope.get(text)) << text;
        EXPECT_EQ(drav::text_form(drav::evaluate_compiled(*expr, scope, true)), "bound") << text;
    }
}

// A call site keeps whether its built-in may be lent its arguments in
// place; calling another built-in from the site asks again, so one that
// changes its copy of an argument never changes the variable.
TEST(Caches, LentArgumentsFollowTheBuiltinCalled) {
    drav::register_builtins();
    const Value* typeof_fn = drav::global_scope().get("typeof");
    const Value* setargmap_fn = drav::global_scope().get("setargmap");
    ASSERT_NE(typeof_fn, nullptr);
    ASSERT_NE(setargmap_fn, nullptr);
    Scope scope;
    Value f;
    f.type = drav::Type::Func;
    f.set_text("{end arg0}");
    scope.bind("f", make_value(f));
    Value names;
    names.type = drav::Type::List;
    names.items_mut().push_back(make_value(Value::string("a")));
    scope.bind("n", make_value(names));
    static const char kCall[] = "($g$(f n))";  // the compiled form views it
    const auto expr = drav::compile_expr(kCall);
    for (int round = 0; round < 4; ++round) {
        const bool changes = round % 2 == 1;
        scope.bind("g", make_value(changes ? *setargmap_fn : *typeof_fn));
        const Value result = drav::evaluate_compiled(*expr, scope, true);
        EXPECT_EQ(scope.get("f")->param_names().size(), 0u) << round;
        if (changes) {
            EXPECT_EQ(result.param_names().size(), 1u) << round;
        } else {
            EXPECT_EQ(drav::text_form(result), "func") << round;
        }
    }
}

}  // namespace

namespace {

// A function Value of the given text bound in the scope under `name`.
Value& bind_function(Scope& scope, const std::string& name, const std::string& text) {
    ValueRef f = make_value();
    f->type = drav::Type::Func;
    f->set_text(text);
    scope.bind(name, f);
    return *f;
}

// A call site keeps the names its frame binds for the callee's parameter
// list: a callee with another list, or none, is worked out again.
TEST(Caches, CallSiteNamesFollowTheParameterList) {
    Scope scope;
    Value& f = bind_function(scope, "f", "{\n    end arg1\n}");
    auto call = drav::compile_call("$f$(5 6)");
    const struct {
        std::vector<std::string> params;
        int64_t want;
    } cases[] = {
        // The same list again, another, none: each worked out anew.
        {{}, 6}, {{}, 6}, {{"arg1", "x"}, 5}, {{"arg1", "x"}, 5}, {{"a"}, 6},
        // Names not in order (a frame keeps them in byte order), or twice
        // (bound one by one, the later wins).
        {{"x", "arg1"}, 6}, {{"arg1"}, 6}, {{}, 6},
    };
    for (const auto& c : cases) {
        f.param_names_mut() = c.params;
        EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), c.want) << c.params.size();
    }
}

// A call site keeps the bodies of the last few texts it ran, each used
// only for its very text: texts taken by turns, more of them than it
// keeps, and a text changed in place, each give their own result.
TEST(Caches, CallSiteBodiesFollowTheText) {
    Scope scope;
    Value& f = bind_function(scope, "f", "{\n    end 0\n}");
    auto call = drav::compile_call("$f$(5)");
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        const int k = static_cast<int>(rng() % 7);
        if (rng() % 2) {
            f.set_text("{\n    end (arg0 + " + std::to_string(k) + ")\n}");
        } else {
            // The same text written afresh: equal, not shared.
            f.text_mut() = "{\n    end (arg0 + " + std::to_string(k) + ")\n}";
        }
        EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), 5 + k) << round;
    }
}

// A call body of the shape that runs without a Run gives what its Run
// gives, before and after its blocks are compiled, and a body of another
// shape (its shape is kept with the body) still runs in a Run of its own.
TEST(Caches, BodiesRunWithoutARunMatchTheirRun) {
    const std::vector<std::string> bodies = {
        "end (arg0 + 1)",
        "compare (arg0 > 2) {\n    end 7\n}\nend arg0",
        "\ncompare (arg0 < 0) {\n    end -1\n}\n\ncompare (arg0 == 0) {\n    end 0\n}\nend 1\n",
        "compare (arg0) {\n    end\n}\nend 3",
        "x = (arg0 * 2)\nend x",
        "end",
        // Call statements bind nothing in the run that makes them.
        "$str$(arg0)\nend arg0",
        "\n$typeof$(arg0)\n\n",
        "compare (arg0 > 1) {\n    end 2\n}\n$str$(arg0)\n$str$(arg0)",
        "$str$(arg0)\nx = 1\nend x",
        "$str$(arg0)\ncompare (arg0 > 1) {\n    end 2\n}",
    };
    if (!drav::global_scope().find("str")) drav::register_builtins();
    for (size_t b = 0; b < bodies.size(); ++b) {
        auto body = drav::compile_body(bodies[b]);
        for (int round = 0; round < 12; ++round) {
            Scope scope;
            scope.bind("arg0", make_value(Value::integer(round % 6 - 2)));
            // As a call scope: every global entry stands in it.
            scope.overlay_globals(drav::global_scope());
            ASSERT_TRUE(scope.globals_intact());
            // Every other round the fast form goes first, so it also meets
            // blocks that were never compiled.
            std::optional<Value> fast;
            if (round % 2) fast = drav::run_call_body(*body, scope);
            const Value slow = drav::run_body(*body, &scope, nullptr, nullptr).block_result;
            if (!fast) fast = drav::run_call_body(*body, scope);
            EXPECT_EQ(drav::text_form(*fast), drav::text_form(slow)) << bodies[b] << " round " << round;
        }
    }
}

// A class body of literal members binds what its Run binds, and "origin";
// a body that reads a name, or assigns a name the call scope binds, is left
// to the Run. The bodies of literals alone bind their members in one layer
// of a layout their objects share; one that assigns "origin" binds them
// one by one.
TEST(Caches, ClassBodiesWithoutARunMatchTheirRun) {
    const ValueRef origin = make_value(Value::string("the origin"));
    auto members_of = [](const Scope& members) {
        std::map<std::string, std::string> out;
        for (const auto& e : members) {
            out[e.name] = std::string(drav::type_name(e.value->type)) + " " + drav::text_form(*e.value);
        }
        return out;
    };
    Scope scope;
    scope.overlay_globals(drav::global_scope());
    std::string many;  // more members than fit the inline room
    for (char c = 'a'; c <= 'l'; ++c) many += std::string(1, c) + " = " + std::to_string(c - 'a') + "\n";
    const std::vector<std::string> bodies = {
        "n = 0\nlabel = \"a\"\nn = 2.5\nget = {\n    end 1\n}",
        "\n\nz = 1\n\na = 'q'\nz = 3\n\n",
        "origin = 5\nn = 1",
        "p = 1\norigin = {\n    end 2\n}",
        many,
    };
    for (const std::string& text : bodies) {
        auto body = drav::compile_body(text);
        for (int round = 0; round < 3; ++round) {
            Scope fast, slow;
            ASSERT_TRUE(drav::run_class_body(*body, scope, origin, fast)) << text;
            drav::run_body(*body, &scope, nullptr, &slow);
            slow.bind("origin", origin);
            EXPECT_EQ(members_of(fast), members_of(slow)) << text;
            EXPECT_EQ(fast.find("origin")->get(), origin.get()) << text;
            // Let go as an object is: the next round's members are written
            // into the numbers it leaves.
            fast.give_layer_back();
        }
    }
    // A block literal reads as its function, shared by the objects, until
    // a name of its very text is bound: then as that name.
    {
        auto body = drav::compile_body(bodies[0]);
        Scope odd = scope;
        odd.bind("{\n    end 1\n}", make_value(Value::integer(42)));
        Scope fast, slow;
        ASSERT_TRUE(drav::run_class_body(*body, odd, origin, fast));
        drav::run_body(*body, &odd, nullptr, &slow);
        slow.bind("origin", origin);
        EXPECT_EQ(members_of(fast), members_of(slow));
        EXPECT_EQ(members_of(fast)["get"], "integer 42");
    }
    auto body = drav::compile_body(bodies[0]);
    Scope bound;
    bound.bind("label", make_value(Value::integer(5)));
    bound.overlay_globals(drav::global_scope());
    Scope refused;
    EXPECT_FALSE(drav::run_class_body(*body, bound, origin, refused));
    EXPECT_TRUE(refused.empty());
    auto reads = drav::compile_body("a = 1\nb = a");
    EXPECT_FALSE(drav::run_class_body(*reads, scope, origin, refused));
    EXPECT_TRUE(refused.empty());
    // A call scope found to bind no target is known by its layout id: a
    // value replaced keeps it, a target bound since changes it.
    Scope later = scope;
    later.bind("unrelated", make_value(Value::integer(1)));
    Scope first, second;
    ASSERT_TRUE(drav::run_class_body(*body, later, origin, first));
    later.bind("unrelated", make_value(Value::integer(2)));
    ASSERT_TRUE(drav::run_class_body(*body, later, origin, second));
    later.bind("n", make_value(Value::integer(3)));
    ASSERT_TRUE(later.globals_intact());
    EXPECT_FALSE(drav::run_class_body(*body, later, origin, refused));
    EXPECT_TRUE(refused.empty());
}

// The member layers of a NameSet share one layout, so one cache per name
// (as a member read keeps) serves every object; a name added to an object,
// in place or in a copy, gives its layer a layout of its own. An object let
// go gives its layer back to the set when nothing else holds it and it
// still has the set's layout; the next object of the set gets it with a
// new id. Lookups through the shared caches (both kinds, as member reads
// and member writes keep them) must find what a model of each object holds.
TEST(Caches, NameSetLayersMatchAMap) {
    std::mt19937 rng(37);
    std::vector<ValueRef> values = integer_values(16);
    auto pick = [&] { return values[rng() % values.size()]; };
    // Two sets of the same names (two class texts alike) and one of others.
    const Scope::NameSet sets[] = {Scope::NameSet({"b", "origin", "x"}), Scope::NameSet({"b", "origin", "x"}),
                                   Scope::NameSet({"arg0", "origin", "y"})};
    const std::vector<std::string> names = {"arg0", "b", "origin", "self", "x", "y"};
    std::vector<Scope::LookupCache> caches(names.size());
    std::vector<Scope::HeadCache> heads(names.size());
    std::vector<Scope> objects;
    std::vector<std::map<std::string, Value*>> models;
    for (int round = 0; round < 3000; ++round) {
        const unsigned what = rng() % 8;
        if (objects.empty() || what < 3) {
            const Scope::NameSet& set = sets[rng() % 3];
            std::vector<ValueRef> bound;
            std::map<std::string, Value*> model;
            for (const std::string& n : set.names()) {
                bound.push_back(pick());
                model[n] = bound.back().get();
            }
            Scope object;
            object.bind_set(set, bound);
            objects.push_back(std::move(object));
            models.push_back(std::move(model));
        } else {
            const size_t k = rng() % objects.size();
            const std::string& name = names[rng() % names.size()];
            const ValueRef v = pick();
            if (what == 3) {
                // A copy of an object with a binding of its own.
                objects.push_back(objects[k]);
                models.push_back(models[k]);
                objects.back().bind(name, v);
                models.back()[name] = v.get();
            } else if (what < 6) {
                objects[k].bind(name, v);
                models[k][name] = v.get();
            } else {
                // Let go: its layer given back (unless a copy holds it), or
                // dropped the general way.
                if (what == 6) objects[k].give_layer_back();
                EXPECT_TRUE(what != 6 || objects[k].empty());
                objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(k));
                models.erase(models.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        if (objects.size() > 12) {
            objects.front().give_layer_back();
            objects.erase(objects.begin());
            models.erase(models.begin());
        }
        for (size_t o = 0; o < objects.size(); ++o) {
            for (size_t n = 0; n < names.size(); ++n) {
                const auto it = models[o].find(names[n]);
                Value* const want = it == models[o].end() ? nullptr : it->second;
                EXPECT_EQ(objects[o].get(names[n], caches[n]), want) << names[n] << " round " << round;
                const ValueRef* head = objects[o].find(names[n], heads[n]);
                EXPECT_EQ(head ? head->get() : nullptr, want) << names[n] << " (head cache) round " << round;
            }
        }
    }
    // Two fresh objects of one set share the layout of every other.
    std::vector<ValueRef> two = integer_values(3), three = integer_values(3);
    Value* const two_y = two[2].get();
    Value* const three_y = three[2].get();
    Scope first, second;
    first.bind_set(sets[2], two);
    second.bind_set(sets[2], three);
    Scope::LookupCache cache;
    EXPECT_EQ(first.get("y", cache), two_y);
    const int32_t slot = cache.slot;
    const uint64_t layout = cache.layout;
    EXPECT_EQ(second.get("y", cache), three_y);
    EXPECT_EQ(cache.layout, layout);
    EXPECT_EQ(cache.slot, slot);

    // A layer given back lets go of its Values at once; one held by a copy
    // stays with the copy.
    {
        const Scope::NameSet set({"a", "b"});
        std::vector<ValueRef> members = integer_values(2);
        const ValueRef watched = members[0];
        Scope object;
        object.bind_set(set, members);
        Scope copy = object;
        object.give_layer_back();
        EXPECT_EQ(copy.get("a"), watched.get());
        EXPECT_EQ(watched->handles(), 2u);
        copy.give_layer_back();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(watched->handles(), 1u);
        // The next object of the set binds its own Values in that layer.
        std::vector<ValueRef> next = integer_values(2);
        Value* const next_b = next[1].get();
        Scope again;
        again.bind_set(set, next);
        EXPECT_EQ(again.get("b", cache), next_b);
        EXPECT_EQ(again.get("a"), again.find("a")->get());
        EXPECT_NE(again.get("a"), watched.get());
        again.give_layer_back();
    }
    // A plain number nothing else holds stays in the kept layer, for the
    // next object to write its member into; any other Value is let go.
    {
        const Scope::NameSet set({"n", "s"});
        std::vector<ValueRef> members{make_value(Value::integer(5)), make_value(Value::string("x"))};
        Value* const number = members[0].get();
        Scope object;
        object.bind_set(set, members);
        object.give_layer_back();
        EXPECT_EQ(Scope::kept_value(set, 0), number);
        EXPECT_EQ(Scope::kept_value(set, 1), nullptr);
        std::vector<ValueRef> more{make_value(Value::integer(6)), make_value(Value::floating(7.5))};
        const ValueRef held = more[0];
        Value* const plain = more[1].get();
        Scope second;
        second.bind_set(set, more);
        EXPECT_EQ(Scope::kept_value(set, 0), nullptr);  // the layer is in use
        second.give_layer_back();
        EXPECT_EQ(Scope::kept_value(set, 0), nullptr);  // held by `held`
        EXPECT_EQ(Scope::kept_value(set, 1), plain);
        EXPECT_EQ(held->handles(), 1u);
    }
    // An object outliving its set (a class text's body dropped from the
    // cache) is let go the general way; a set dropped keeps no layer.
    {
        auto set = std::make_unique<Scope::NameSet>(std::vector<std::string>{"a", "b"});
        std::vector<ValueRef> members = integer_values(2), more = integer_values(2);
        Scope outliving, given;
        outliving.bind_set(*set, members);
        given.bind_set(*set, more);
        given.give_layer_back();
        set.reset();
        outliving.give_layer_back();
        EXPECT_TRUE(outliving.empty());
    }
}

// Whether the global scope binds a name of an isolated call's frame is
// kept under the global scope's layout: a global name added, or the
// global scope put back, is seen by the next call from the site.
TEST(Caches, IsolatedCallSiteFollowsTheGlobalNames) {
    const Scope saved = drav::global_scope();
    Scope scope;
    bind_function(scope, "f", "{\n    end arg0\n}");
    auto call = drav::compile_call("$f$(5)$L()");
    EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), 5);
    EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), 5);
    const uint64_t before = drav::global_scope().layout_id();
    // A run writes the globals over its scope: the global wins.
    drav::global_scope().bind("arg0", make_value(Value::integer(7)));
    EXPECT_NE(drav::global_scope().layout_id(), before);
    EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), 7);
    EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), 7);
    drav::global_scope() = saved;
    EXPECT_EQ(drav::call_compiled(*call, scope).int_value(), 5);
}

// A layout id stands for the names a Scope binds: a binding replaced in
// place keeps it, a name added changes it, a copy shares it.
TEST(Caches, LayoutIdFollowsTheNamesBound) {
    Scope s;
    EXPECT_EQ(s.layout_id(), 0u);
    s.bind("x", make_value(Value::integer(1)));
    const uint64_t one = s.layout_id();
    EXPECT_NE(one, 0u);
    s.bind("x", make_value(Value::integer(2)));
    EXPECT_EQ(s.layout_id(), one);
    Scope copy = s;
    EXPECT_EQ(copy.layout_id(), one);
    copy.bind("y", make_value(Value::integer(3)));
    EXPECT_NE(copy.layout_id(), one);
    EXPECT_EQ(s.layout_id(), one);
    s.bind("z", make_value(Value::integer(4)));
    EXPECT_NE(s.layout_id(), one);
    EXPECT_NE(s.layout_id(), copy.layout_id());
}

}  // namespace

namespace {

// What an evaluation gives, or the error it ends with.
std::string outcome(const drav::CompiledExpr& expr, const Scope& scope) {
    try {
        const Value v = drav::evaluate_compiled(expr, scope, true);
        return drav::text_form(v);
    } catch (const drav::DravError& e) {
        return std::string("error: ") + e.what();
    }
}

// A call site decoded as one of a built-in lent its arguments
// (CompiledCall::direct) calls it straight on only while the callee's name
// holds that very built-in, plain; any other callee (another built-in, a
// script function, the built-in with parameter names or as a method, no
// function at all, no such name) or an argument not kept already gets the
// general call. Each round the kept site gives what a fresh one gives: a
// fresh site always takes the general call first.
TEST(Caches, DirectBuiltinCallMatchesTheGeneralCall) {
    drav::register_builtins();
    const Value& size = *drav::global_scope().get("size");
    Value named = size;
    named.param_names_mut() = {"a"};
    Value method = size;
    method.is_method = true;
    Value script;
    script.type = drav::Type::Func;
    script.set_text("{end \"script\"}");
    const std::optional<Value> callees[] = {size,   *drav::global_scope().get("typeof"), size, script, named,
                                            size,   method, *drav::global_scope().get("str"), Value::integer(5),
                                            std::nullopt, size};
    const std::optional<Value> arguments[] = {Value::string("abcdef"), drav::testing::list_of({Value::integer(1)}),
                                              std::nullopt};
    static const char kCall[] = "($g$(s 2.5 \"q\" -3))";  // the compiled form views it
    const auto kept = drav::compile_expr(kCall);
    size_t round = 0;
    for (const std::optional<Value>& argument : arguments) {
        for (const std::optional<Value>& callee : callees) {
            Scope scope;
            if (callee) scope.bind("g", make_value(*callee));
            if (argument) scope.bind("s", make_value(*argument));
            const std::string fast = outcome(*kept, scope);
            EXPECT_EQ(fast, outcome(*drav::compile_expr(kCall), scope)) << "round " << round;
            ++round;
        }
    }
    ASSERT_TRUE(kept->tokens[0].call);
    EXPECT_EQ(kept->tokens[0].call->direct, drav::CompiledCall::Direct::Yes);
}

// Only a call of a plain name with names and literals as arguments is
// decoded for the short path; the texts decide, once.
TEST(Caches, DirectBuiltinCallsAreDecodedFromTheirTexts) {
    drav::register_builtins();
    Scope scope;
    scope.bind("size", make_value(*drav::global_scope().get("size")));
    scope.bind("s", make_value(Value::string("abc")));
    Value object;
    object.type = drav::Type::Scaffold;
    object.members_mut().bind("m", make_value(*drav::global_scope().get("size")));
    scope.bind("o", make_value(object));
    using Direct = drav::CompiledCall::Direct;
    const struct {
        const char* text;
        Direct direct;
    } cases[] = {
        {"($size$(s))", Direct::Yes},
        {"($size$(\"lit\" 4 -1.5 s))", Direct::Yes},
        {"($size$((s)))", Direct::Yes},  // the group of one name is that name
        {"($size$((s == s)))", Direct::No},
        {"($(o -> \"m\")$(s))", Direct::No},
        // Never lent: arguments that can run code, a variable list, too
        // many arguments to hand over by position.
        {"($size$(s $size$(s)))", Direct::Unknown},
        {"($size$(s)$L(s))", Direct::Unknown},
        {"($size$(1 2 3 4 5 6 7 8 9))", Direct::Unknown},
    };
    for (const auto& c : cases) {
        const auto expr = drav::compile_expr(c.text);
        const std::string first = outcome(*expr, scope);
        ASSERT_TRUE(expr->tokens[0].call) << c.text;
        EXPECT_EQ(expr->tokens[0].call->direct, c.direct) << c.text;
        EXPECT_EQ(outcome(*expr, scope), first) << c.text;
    }
}

// `name = expression` (Shape::Assign) of a bound name assigns what the
// general assignment does, whatever the expression is and whatever it
// does to the name; an unbound name goes to the general assignment, which
// binds it. The kept body's statements are decoded after their first run;
// a fresh body runs the general path.
TEST(Caches, AssignShapeMatchesTheGeneralAssignment) {
    drav::register_builtins();
    const std::string bodies[] = {
        "x = $size$(s)",
        "x = (o -> \"n\")",
        "x = (x + 1)",
        "x = 5",
        "x = \"q\"",
        "x = $f$(1)",
        "x = $size$(x)",
        "fresh = $size$(s)",
    };
    for (const std::string& text : bodies) {
        const auto kept = drav::compile_body(text);
        for (int round = 0; round < 4; ++round) {
            Scope a, b;
            for (Scope* scope : {&a, &b}) {
                if (round != 3) scope->bind("x", make_value(round == 1 ? Value::string("ab") : Value::integer(round)));
                scope->bind("s", make_value(Value::string("abcd")));
                Value object;
                object.type = drav::Type::Scaffold;
                object.members_mut().bind("n", make_value(Value::integer(7 + round)));
                scope->bind("o", make_value(object));
                bind_function(*scope, "f", "{x = 9\nend (arg0 + 40)}");
            }
            auto run = [](const drav::CompiledBody& body, Scope& scope) {
                try {
                    drav::run_body(body, &scope, &scope, nullptr);
                    return std::string();
                } catch (const drav::DravError& e) {
                    return std::string(e.what());
                }
            };
            EXPECT_EQ(run(*kept, a), run(*drav::compile_body(text), b)) << text << " round " << round;
            for (const char* name : {"x", "fresh"}) {
                const Value* x = a.get(name);
                const Value* y = b.get(name);
                ASSERT_EQ(x == nullptr, y == nullptr) << text << " " << name << " round " << round;
                if (x) {
                    EXPECT_EQ(drav::text_form(*x), drav::text_form(*y)) << text << " " << name << " round " << round;
                }
            }
        }
        EXPECT_EQ(kept->statements[0].shape, drav::CompiledStatement::Shape::Assign) << text;
    }
}

}  // namespace
