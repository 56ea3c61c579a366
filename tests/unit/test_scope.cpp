// Scope against a plain ordered map: copies must not see each other's
// bindings, overlays must let the other Scope win, and walking a Scope must
// give its names in byte order, whatever mix of shared base and own top
// layer it holds at the time. Lookups through a cache must find what a
// plain lookup finds, however the Scope changed since the cache was filled.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "value/scope.h"
#include "value/value.h"

namespace {

using drav::make_value;
using drav::Scope;
using drav::Value;
using drav::ValueRef;
using Model = std::map<std::string, Value*>;

void expect_same(const Scope& scope, const Model& model) {
    // Lookups first: walking merges the layers.
    for (const auto& [name, value] : model) EXPECT_EQ(scope.get(name), value) << name;
    EXPECT_EQ(scope.empty(), model.empty());
    std::vector<std::pair<std::string, Value*>> walked;
    for (const auto& entry : scope) walked.emplace_back(entry.name, entry.value.get());
    std::vector<std::pair<std::string, Value*>> expected(model.begin(), model.end());
    ASSERT_EQ(walked, expected);
    EXPECT_EQ(scope.size(), model.size());
}

TEST(Scope, CopiesKeepTheirOwnBindings) {
    ValueRef a = make_value(), b = make_value(), c = make_value();
    Scope original;
    original.bind("x", a);
    original.bind("y", b);
    Scope copy = original;
    copy.bind("x", c);
    copy.bind("z", c);
    expect_same(original, {{"x", a.get()}, {"y", b.get()}});
    expect_same(copy, {{"x", c.get()}, {"y", b.get()}, {"z", c.get()}});
    EXPECT_FALSE(original.contains("z"));
}

TEST(Scope, OverlayLetsTheOtherWin) {
    ValueRef a = make_value(), b = make_value(), c = make_value();
    Scope under, over;
    under.bind("k", a);
    under.bind("m", a);
    over.bind("m", b);
    over.bind("z", c);
    under.overlay(over);
    expect_same(under, {{"k", a.get()}, {"m", b.get()}, {"z", c.get()}});
    expect_same(over, {{"m", b.get()}, {"z", c.get()}});
}

TEST(Scope, NamesAreOrderedByBytes) {
    Scope s;
    ValueRef v = make_value();
    for (const char* name : {"b", "B", "_x", "a", "Z", "aa", ""}) s.bind(name, v);
    std::vector<std::string> names;
    for (const auto& entry : s) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "Z", "_x", "a", "aa", "b"}));
}

// Random binds, copies, overlays and clears on a handful of Scopes, each
// checked against its model after every step.
TEST(Scope, RandomOperationsMatchAMap) {
    std::mt19937 random(12345);
    std::vector<ValueRef> values;
    for (int i = 0; i < 6; ++i) values.push_back(make_value());
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("n" + std::to_string(i * 7 % 30));

    std::vector<Scope> scopes(4);
    std::vector<Model> models(4);
    // One lookup cache per name, shared by all the Scopes, as a token that
    // is read against many scopes in turn shares its cache.
    std::map<std::string, Scope::LookupCache> caches;
    std::map<std::string, Scope::HeadCache> head_caches;
    auto expect_cached = [&](size_t k, int step) {
        for (const std::string& name : names) {
            const auto it = models[k].find(name);
            Value* const expected = it == models[k].end() ? nullptr : it->second;
            ASSERT_EQ(scopes[k].get(name, caches[name]), expected)
                << "cached lookup of " << name << " at step " << step << " in scope " << k;
            const drav::ValueRef* found = scopes[k].find(name, head_caches[name]);
            ASSERT_EQ(found ? found->get() : nullptr, expected)
                << "head-cached lookup of " << name << " at step " << step << " in scope " << k;
        }
    };
    for (int step = 0; step < 5000; ++step) {
        size_t i = random() % scopes.size();
        size_t j = random() % scopes.size();
        switch (random() % 11) {
            case 0:
                scopes[i] = scopes[j];
                models[i] = models[j];
                break;
            case 1:
                scopes[i].overlay(scopes[j]);
                for (const auto& [name, value] : models[j]) models[i][name] = value;
                break;
            case 3: {
                // Several names at once, repeats included: the last wins.
                // Batches of up to eight go on top without merging.
                Scope::Entries batch;
                const int count = 1 + static_cast<int>(random() % 12);
                for (int k = 0; k < count; ++k) {
                    const std::string& name = names[random() % names.size()];
                    const ValueRef& value = values[random() % values.size()];
                    batch.push_back({name, value});
                    models[i][name] = value.get();
                }
                scopes[i].bind_all(std::move(batch));
                break;
            }
            case 2:
                if (random() % 8 == 0) {
                    scopes[i].clear();
                    models[i].clear();
                }
                break;
            default: {
                const std::string& name = names[random() % names.size()];
                const ValueRef& value = values[random() % values.size()];
                scopes[i].bind(name, value);
                models[i][name] = value.get();
            }
        }
        ASSERT_NO_FATAL_FAILURE(expect_cached(i, step));
        ASSERT_NO_FATAL_FAILURE(expect_cached(j, step));
        // Walk only now and then, so lookups also meet unmerged layers.
        if (step % 7 == 0) {
            for (size_t k = 0; k < scopes.size(); ++k) {
                ASSERT_NO_FATAL_FAILURE(expect_same(scopes[k], models[k])) << "step " << step << " scope " << k;
            }
        } else {
            for (const auto& [name, value] : models[i]) ASSERT_EQ(scopes[i].get(name), value) << "step " << step;
        }
    }
}

// The index mark travels with its binding through copies, overlays and
// merges, and any later binding of the name drops it.
TEST(Scope, AliasMarkStaysWithItsBinding) {
    ValueRef a = make_value(), b = make_value();
    Scope s;
    s.bind("item", a, true);
    s.bind("other", b);
    auto mark_of = [](const Scope& scope, const std::string& name) {
        for (const auto& entry : scope) {
            if (entry.name == name) return entry.alias;
        }
        return false;
    };
    Scope copy = s;
    for (int i = 0; i < 20; ++i) copy.bind("filler" + std::to_string(i), b);  // forces merged layers
    EXPECT_TRUE(mark_of(copy, "item"));
    EXPECT_FALSE(mark_of(copy, "other"));
    Scope over;
    over.overlay(copy);
    EXPECT_TRUE(mark_of(over, "item"));
    copy.bind("item", a);
    EXPECT_FALSE(mark_of(copy, "item"));
    EXPECT_TRUE(mark_of(s, "item"));
}

// Many Scopes grown from one another with thousands of names, so that they
// hold many layers and share them at different depths, under every
// operation the interpreter uses: binding (with and without the index
// mark), copying, copying and then binding a few names (as a call or a
// block does), overlays both ways, writing the globals over, binding many
// names at once, and walking. Lookups are checked after every step, a full
// walk now and then (walking merges the layers, so it is kept rare).
TEST(Scope, ManyLayersMatchAMap) {
    struct Binding {
        Value* value;
        bool alias;
        bool operator==(const Binding&) const = default;
    };
    using Marked = std::map<std::string, Binding>;
    std::mt19937 random(2024);
    std::vector<ValueRef> values;
    for (int i = 0; i < 8; ++i) values.push_back(make_value());
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i) names.push_back((i % 5 == 0 ? "_" : "v") + std::to_string(i));

    Scope globals;
    Marked global_model;
    for (int i = 0; i < 40; ++i) {
        ValueRef g = make_value();
        drav::mark_global(*g);
        globals.bind(names[static_cast<size_t>(i) * 97], g);
        global_model[names[static_cast<size_t>(i) * 97]] = {g.get(), false};
    }
    auto walk = [](const Scope& scope) {
        Marked walked;
        std::string previous;
        for (const auto& entry : scope) {
            EXPECT_TRUE(walked.empty() || previous < entry.name);
            previous = entry.name;
            walked[entry.name] = {entry.value.get(), entry.alias};
        }
        return walked;
    };
    auto overlay_model = [](Marked& under, const Marked& over) {
        for (const auto& [name, binding] : over) under[name] = binding;
    };

    std::vector<Scope> scopes(6);
    std::vector<Marked> models(6);
    size_t fresh = 0;  // names below this were handed out in growing order
    for (int step = 0; step < 6000; ++step) {
        const size_t i = random() % scopes.size();
        const size_t j = random() % scopes.size();
        auto pick_value = [&] { return values[random() % values.size()]; };
        auto bind = [&](size_t k, const std::string& name) {
            const ValueRef value = pick_value();
            const bool alias = random() % 9 == 0;
            scopes[k].bind(name, value, alias);
            models[k][name] = {value.get(), alias};
        };
        auto some_name = [&]() -> const std::string& {
            if (random() % 3 == 0 || fresh == 0) return names[fresh++ % names.size()];
            return names[random() % fresh];
        };
        switch (random() % 17) {
            case 0:
                scopes[i] = scopes[j];
                models[i] = models[j];
                break;
            case 1:
            case 2: {
                // A copy that binds a few names, written back or not.
                Scope copy = scopes[j];
                Marked copy_model = models[j];
                for (int k = static_cast<int>(random() % 4); k >= 0; --k) {
                    const std::string& name = some_name();
                    const ValueRef value = pick_value();
                    copy.bind(name, value);
                    copy_model[name] = {value.get(), false};
                }
                if (random() % 2 == 0) {
                    scopes[i].overlay(copy);
                    overlay_model(models[i], copy_model);
                } else {
                    copy.overlay(scopes[i]);
                    overlay_model(copy_model, models[i]);
                    scopes[i] = std::move(copy);
                    models[i] = std::move(copy_model);
                }
                break;
            }
            case 3:
                scopes[i].overlay(scopes[j]);
                overlay_model(models[i], models[j]);
                break;
            case 4:
                scopes[i].overlay_globals(globals);
                overlay_model(models[i], global_model);
                break;
            case 7: {
                // A small Scope of its own written over this one, as a run's
                // local scope is; now and then it rebinds a global name.
                Scope own;
                Marked own_model;
                for (int k = static_cast<int>(random() % 3); k >= 0; --k) {
                    const std::string& name =
                        random() % 3 == 0 ? names[(random() % 40) * 97] : some_name();
                    const ValueRef value = pick_value();
                    own.bind(name, value);
                    own_model[name] = {value.get(), false};
                }
                scopes[i].overlay(own);
                overlay_model(models[i], own_model);
                break;
            }
            case 5: {
                Scope::Entries batch;
                for (int k = static_cast<int>(random() % 20); k >= 0; --k) {
                    const std::string& name = some_name();
                    const ValueRef value = random() % 4 == 0 ? ValueRef(*globals.find(names[97])) : pick_value();
                    batch.push_back({name, value});
                    models[i][name] = {value.get(), false};
                }
                scopes[i].bind_all(std::move(batch));
                break;
            }
            case 6:
                if (random() % 50 == 0) {
                    scopes[i].clear();
                    models[i].clear();
                } else if (random() % 4 == 0) {
                    ASSERT_EQ(walk(scopes[i]), models[i]) << "step " << step;
                    EXPECT_EQ(scopes[i].size(), models[i].size());
                }
                break;
            default:
                bind(i, some_name());
        }
        for (int k = 0; k < 16 && !models[i].empty(); ++k) {
            auto it = models[i].lower_bound(names[random() % names.size()]);
            if (it == models[i].end()) continue;
            ASSERT_EQ(scopes[i].get(it->first), it->second.value) << "step " << step << " " << it->first;
        }
        ASSERT_EQ(scopes[i].contains("unbound"), false);
        ASSERT_EQ(scopes[i].empty(), models[i].empty());
        if (step % 1000 == 999) {
            for (size_t k = 0; k < scopes.size(); ++k) {
                for (const auto& [name, binding] : models[k]) {
                    ASSERT_EQ(scopes[k].get(name), binding.value) << "step " << step << " " << name;
                }
                ASSERT_EQ(walk(scopes[k]), models[k]) << "step " << step << " scope " << k;
            }
        }
    }
}

}  // namespace
