#!/usr/bin/env python3
"""Random but valid DRAV 3 programs for differential testing.

gen.py SEED [--no-until-rebind] [--no-empty-list-text] [VARIANT FLAGS]

Writes one program to standard output. The same seed and flags always give
the same program. Types of variables are tracked so that the programs run
far (most end normally); scope rules are followed: names first bound inside
a block are forgotten when the block ends.

--no-until-rebind     never rebind (list/index/where) a name inside an
                      `until` body that exists outside it (the project's
                      "a block sees what the statement before it sees" mend)
--no-empty-list-text  never decode list text that may hold an empty list
                      (the project's "an empty list in list text" mend)

Variants that must not change what a program prints: each turns off one
of the interpreter's short cuts, so running a program both ways on one
binary, or a variant on two binaries, checks the short cut against the
general path.

--exec-in-loops       `exec ("end")` at the top of every loop body (no kept
                      run: an exec text that ends runs in a run of its own)
--odd-name            a first line `~ = 0` (number literal short cuts off)
--setargmap-builtins  the built-ins the programs call rebound through
                      `setargmap` with their default argument names (no
                      arguments handed over by position)
--dynamic-callees     callees written `$(f)$(...)` instead of `$f$(...)`
                      (the callee read as an expression, not a name)
--eval-wrap           some compound number expressions wrapped in
                      `$eval$('...')`
"""
import re
import random
import sys

WORDS = ["alpha", "beta", "gamma", "delta", "x", "yy", "a b", "hello world",
         "Q", "zz top", "mid", "end", "12", "7", "-3", "0", "1.5", "n"]


class Var:
    def __init__(self, name, typ, minlen=0, elem=None, loop=0):
        self.name, self.typ, self.minlen, self.elem, self.loop = name, typ, minlen, elem, loop


class Gen:
    def __init__(self, seed, until_rebind=True, empty_list_text=True, eval_wrap=False):
        self.r = random.Random(seed)
        self.eval_wrap = eval_wrap
        self.until_rebind = until_rebind
        self.empty_list_text = empty_list_text
        self.scopes = [dict()]      # name -> Var, innermost last
        self.loop = 0               # loop nesting depth (each/until)
        self.in_until = 0
        self.lines = []
        self.ind = 0
        self.count = 0
        self.funcs = []             # (name, arity, kind)
        self.classes = []
        self.objects = []
        self.infunc = False
        self.strvars = 0

    # ---- helpers
    def emit(self, s):
        self.lines.append("    " * self.ind + s)

    def fresh(self, prefix="v"):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def visible(self):
        out = {}
        for sc in self.scopes:
            out.update(sc)
        return out

    def vars_of(self, typ):
        return [v for v in self.visible().values() if v.typ == typ]

    def bind(self, var):
        self.scopes[-1][var.name] = var

    def push(self, loop=False):
        self.scopes.append(dict())
        if loop:
            self.loop += 1

    def pop(self, loop=False):
        self.scopes.pop()
        if loop:
            self.loop -= 1

    # ---- expressions
    def int_lit(self):
        c = self.r.random()
        if c < 0.6:
            return str(self.r.randint(-20, 50))
        if c < 0.9:
            return str(self.r.randint(-100000, 100000))
        return str(self.r.choice([2147483647, -2147483648, 65536, 1000000]))

    def float_lit(self):
        return self.r.choice(["2.5", "0.1", "-3.75", "1.5e2", "100.0", ".5", "3.0", "1e-3", "7.25"]) \
            if self.r.random() < 0.5 else "%d.%d" % (self.r.randint(-50, 50), self.r.randint(0, 99))

    def str_lit(self):
        w = self.r.choice(WORDS)
        q = '"'
        return q + w + q

    def int_expr(self, d=0):
        return self.maybe_eval(self.int_expr_plain(d))

    def float_expr(self, d=0):
        return self.maybe_eval(self.float_expr_plain(d))

    def maybe_eval(self, e):
        # Names bound by the call of eval itself (its argument, the callee's
        # parameters) would read differently inside it: left as they are.
        if not self.eval_wrap or not e.startswith("(") or "'" in e or self.r.random() < 0.7:
            return e
        if re.search(r"\b(arg\d+|p\d+_\d+|self)\b", e):
            return e
        return "$eval$('%s')" % e

    def int_expr_plain(self, d=0):
        c = self.r.random()
        iv = self.vars_of("int")
        if d > 2 or c < 0.25:
            if iv and self.r.random() < 0.6:
                return self.r.choice(iv).name
            return self.int_lit()
        if c < 0.6:
            op = self.r.choice(["+", "-", "*", "/", "+", "-"])
            n = self.r.randint(2, 3)
            parts = [self.int_expr(d + 1)]
            for _ in range(n - 1):
                parts += [self.r.choice(["+", "-", "*", "/"]) if self.r.random() < 0.5 else op, self.int_expr(d + 1)]
            return "(" + " ".join(parts) + ")"
        if c < 0.7:
            return "(%s %s %s)" % (self.int_expr(d + 1), self.r.choice(["==", "!=", "<", "<=", ">", ">="]), self.int_expr(d + 1))
        if c < 0.75:
            return "(%s %s %s)" % (self.int_expr(d + 1), self.r.choice(["and", "or"]), self.int_expr(d + 1))
        if c < 0.78:
            return "(not %s)" % self.int_expr(d + 1)
        if c < 0.84:
            lv = [v for v in self.vars_of("list")] + self.vars_of("str")
            if lv:
                return "$size$(%s)" % self.r.choice(lv).name
            return self.int_lit()
        if c < 0.88:
            return "$int$(%s)" % self.r.choice([self.float_expr(d + 1), '"%d"' % self.r.randint(-99, 99)])
        if c < 0.91:
            sv = self.vars_of("str")
            if len(sv) >= 1:
                return "(%s == %s)" % (self.r.choice(sv).name, self.str_expr(d + 1))
            return self.int_lit()
        if c < 0.96 and self.funcs:
            f = self.r.choice([f for f in self.funcs])
            return self.call_func(f, d)
        if c < 0.98 and self.objects:
            o = self.r.choice(self.objects)
            return self.r.choice(['(%s -> "n")' % o, '$(%s -> "get")' % o])
        return "{ end %s }" % self.int_expr(d + 1) if d < 2 else self.int_lit()

    def float_expr_plain(self, d=0):
        c = self.r.random()
        fv = self.vars_of("float")
        if d > 2 or c < 0.3:
            if fv and self.r.random() < 0.6:
                return self.r.choice(fv).name
            return self.float_lit()
        if c < 0.85:
            return "(%s %s %s)" % (self.float_expr(d + 1), self.r.choice(["+", "-", "*", "/"]),
                                   self.r.choice([self.float_expr(d + 1), self.int_expr(d + 1)]))
        return "$float$(%s)" % self.int_expr(d + 1)

    def str_expr(self, d=0):
        c = self.r.random()
        sv = self.vars_of("str")
        if d > 2 or c < 0.35:
            if sv and self.r.random() < 0.6 and (self.loop == 0 or self.strvars < 1):
                self.strvars += 1
                return self.r.choice(sv).name
            return self.str_lit()
        if c < 0.75:
            return "(%s + %s)" % (self.str_expr(d + 1), self.str_expr(d + 1))
        if c < 0.85:
            return "$str$(%s)" % self.r.choice([self.int_expr(d + 1), self.float_expr(d + 1)])
        if c < 0.9:
            return "$chr$(%d)" % self.r.randint(65, 122)
        if c < 0.95:
            lv = self.vars_of("list")
            if lv and self.loop == 0:
                return "$encodelist$(%s)" % self.r.choice(lv).name
        return "$typeof$(%s)" % self.r.choice([self.int_expr(d + 1), self.str_lit(), self.float_lit()])

    def str_top(self):
        self.strvars = 0
        return self.str_expr()

    def any_expr(self):
        t = self.r.choice(["int", "int", "float", "str"])
        self.strvars = 0
        return t, getattr(self, t + "_expr")()

    def call_func(self, f, d=0):
        name, arity, kind = f
        if arity == 0:
            return "$" + name
        if kind == "rec":
            # no $L here: inside an argument section "$L" is cut away
            return "$%s$(%d)" % (name, self.r.randint(0, 30))
        args = " ".join(self.int_expr(d + 2) for _ in range(arity))
        if kind == "rec":
            return "$%s$(%s)$L(%s)" % (name, args, name)
        return "$%s$(%s)" % (name, args)

    # ---- statements
    def stmt(self, depth):
        c = self.r.random()
        if c < 0.14:
            return self.s_assign_new()
        if c < 0.26:
            return self.s_assign_existing()
        if c < 0.40:
            return self.s_print()
        if c < 0.50:
            return self.s_list()
        if c < 0.58 and depth < 3:
            return self.s_compare(depth)
        if c < 0.64 and depth < 3:
            return self.s_each(depth)
        if c < 0.70 and depth < 3:
            return self.s_until(depth)
        if c < 0.77:
            return self.s_index_where()
        if c < 0.81:
            return self.s_exec()
        if c < 0.86:
            return self.s_codec()
        if c < 0.92 and self.funcs:
            f = self.r.choice(self.funcs)
            return self.emit("$print$(%s)" % self.call_func(f))
        if c < 0.95 and self.objects:
            return self.s_object()
        if c < 0.99:
            return self.s_misc(depth)
        return self.s_print()

    def s_assign_new(self):
        t, e = self.any_expr()
        n = self.fresh()
        self.emit("%s = %s" % (n, e))
        self.bind(Var(n, t, loop=self.loop))

    def s_assign_existing(self):
        cands = [v for v in self.visible().values() if v.typ in ("int", "float", "str")]
        if not cands:
            return self.s_assign_new()
        v = self.r.choice(cands)
        if v.typ == "int":
            op = self.r.choice(["=", "+=", "-=", "*=", "/="])
            self.emit("%s %s %s" % (v.name, op, self.int_expr()))
        elif v.typ == "float":
            op = self.r.choice(["=", "+=", "-=", "*="])
            self.emit("%s %s %s" % (v.name, op, self.r.choice([self.float_expr(), self.int_expr()])))
        else:
            op = self.r.choice(["=", "+="])
            self.strvars = 1 if (self.loop and op == "+=") else 0
            self.emit("%s %s %s" % (v.name, op, self.str_expr()))

    def s_print(self):
        c = self.r.random()
        vis = list(self.visible().values())
        if vis and c < 0.4:
            self.emit("$print$(%s)" % self.r.choice(vis).name)
        else:
            t, e = self.any_expr()
            if self.r.random() < 0.1:
                self.emit('$print$(%s "nah")' % e)
            else:
                self.emit("$print$(%s)" % e)

    def no_rebind_here(self):
        # From its second round on, an until body that makes a list or binds
        # a name by index/where rebinds a name kept from the round before.
        return self.in_until and not self.until_rebind

    def s_list(self):
        if self.no_rebind_here():
            return self.s_print()
        lists = self.vars_of("list")
        c = self.r.random()
        if not lists or c < 0.3:
            n = self.fresh("l")
            self.emit("list %s" % n)
            et = self.r.choice(["int", "int", "str", "mixed"])
            v = Var(n, "list", 0, et, loop=self.loop)
            self.bind(v)
            for _ in range(self.r.randint(0, 4)):
                self.add_to(v)
            return
        v = self.r.choice(lists)
        if c < 0.75 and v.loop == self.loop:
            # adding inside a loop only to a list made in that loop keeps sizes linear
            self.add_to(v)
        elif c < 0.9 and v.minlen > 0 and v.loop == self.loop:
            p = self.r.randint(0, v.minlen - 1)
            self.emit("remove %s %d" % (v.name, p))
            v.minlen -= 1
        else:
            self.emit("$print$(%s)" % v.name)

    def add_to(self, v):
        if v.elem == "int":
            self.emit("add %s %s" % (v.name, self.int_expr()))
        elif v.elem == "str":
            self.emit("add %s %s" % (v.name, self.str_expr()))
        else:
            others = [l for l in self.vars_of("list") if l is not v]
            if others and self.loop == 0 and self.r.random() < 0.3:
                self.emit("add %s %s" % (v.name, self.r.choice(others).name))
            else:
                self.emit("add %s %s" % (v.name, self.any_expr()[1]))
        if v.loop == self.loop:
            v.minlen += 1

    def block(self, depth, n, loop=False, until=False):
        self.push(loop)
        if until:
            self.in_until += 1
        saved = {k: v.minlen for k, v in self.visible().items() if v.typ == "list"}
        self.ind += 1
        for _ in range(n):
            self.stmt(depth + 1)
        self.ind -= 1
        if until:
            self.in_until -= 1
        self.pop(loop)
        for k, m in saved.items():
            vv = self.visible().get(k)
            if vv is not None:
                vv.minlen = min(vv.minlen, m)

    def s_compare(self, depth):
        cond = self.int_expr()
        if self.r.random() < 0.3:
            cond = "(not %s)" % cond
        self.emit("compare %s {" % cond)
        self.block(depth, self.r.randint(1, 4))
        self.emit("}")

    def s_each(self, depth):
        lists = self.vars_of("list")
        strs = self.vars_of("str")
        if lists and self.r.random() < 0.75:
            v = self.r.choice(lists)
            self.emit("each (%s) {" % v.name)
            self.push(True)
            self.bind(Var("element", v.elem if v.elem in ("int", "str") else "any", loop=self.loop))
            self.ind += 1
            if v.elem == "int" and self.r.random() < 0.4:
                self.emit("element %s %s" % (self.r.choice(["+=", "*=", "-="]), self.int_lit()))
            self.emit("$print$(element)")
            self.ind -= 1
            self.pop(True)
            self.block(depth, self.r.randint(0, 3), loop=True)
            # re-open trick is not valid DRAV: instead close here
            self.emit("}")
        else:
            e = self.r.choice(strs).name if strs else self.str_lit()
            self.emit("each (%s) {" % e)
            self.ind += 1
            self.emit('$print$(element "nah")')
            self.ind -= 1
            self.block(depth, self.r.randint(0, 2), loop=True)
            self.emit("}")

    def s_until(self, depth):
        i = self.fresh("i")
        lim = self.r.randint(0, 6)
        self.emit("%s = 0" % i)
        self.bind(Var(i, "counter", loop=self.loop))
        self.emit("until (%s < %d) {" % (i, lim))
        self.ind += 1
        self.emit("%s += 1" % i)
        self.ind -= 1
        self.block(depth, self.r.randint(1, 4), loop=True, until=True)
        self.emit("}")

    def s_index_where(self):
        if self.no_rebind_here():
            return self.s_assign_existing()
        lists = [v for v in self.vars_of("list") if v.minlen > 0]
        if not lists:
            return self.s_list()
        v = self.r.choice(lists)
        if v.elem == "mixed":
            n = self.fresh("e")
            self.emit("index %s 0 %s" % (v.name, n))
            self.emit("$print$(%s)" % n)
            self.bind(Var(n, "any", loop=self.loop))
            return
        rebind_ok = not (self.in_until and not self.until_rebind)
        if self.r.random() < 0.6:
            p = self.r.randint(0, v.minlen - 1)
            et = v.elem if v.elem in ("int", "str") else "any"
            same = [x for x in self.visible().values() if x.typ == et and x.name != "element"]
            if same and rebind_ok and self.r.random() < 0.4:
                n = self.r.choice(same).name
                self.emit("index %s %d %s" % (v.name, p, n))
            else:
                n = self.fresh("e")
                self.emit("index %s %d %s" % (v.name, p, n))
                self.bind(Var(n, et, loop=self.loop))
            if et == "int" and self.r.random() < 0.5:
                self.emit("%s += %s" % (n, self.int_lit()))
                self.emit("$print$(%s)" % v.name)
        else:
            val = self.int_expr() if v.elem == "int" else self.str_expr()
            ints = [x for x in self.vars_of("int") if x.name != "element"]
            if ints and rebind_ok and self.r.random() < 0.3:
                n = self.r.choice(ints).name
            else:
                n = self.fresh("w")
                self.bind(Var(n, "int", loop=self.loop))
            self.emit("where %s %s %s" % (v.name, val, n))
            self.emit("$print$(%s)" % n)

    def s_exec(self):
        c = self.r.random()
        ints = [x for x in self.vars_of("int") if x.name != "element"]
        if ints and c < 0.5:
            v = self.r.choice(ints).name
            code = self.fresh("c")
            self.emit('%s = "%s = (%s + %d)"' % (code, v, v, self.r.randint(1, 9)))
            self.bind(Var(code, "str", loop=self.loop))
            self.emit("exec %s" % code)
        elif c < 0.8:
            n = self.fresh("x")
            self.emit('exec ("%s = " + $str$(%s))' % (n, self.int_expr()))
            self.bind(Var(n, "int", loop=self.loop))
        else:
            code = self.fresh("c")
            self.emit('%s = "$print$((%d * %d))"' % (code, self.r.randint(0, 99), self.r.randint(0, 99)))
            self.bind(Var(code, "str", loop=self.loop))
            self.emit("exec %s" % code)

    def s_codec(self):
        if self.no_rebind_here():
            return self.s_print()
        lists = self.vars_of("list")
        n = self.fresh("l")
        if self.r.random() < 0.5 or not lists or not self.empty_list_text:
            # a fresh list with known non-empty elements
            self.emit("list %s" % n)
            v = Var(n, "list", 0, "int", loop=self.loop)
            self.bind(v)
            for _ in range(self.r.randint(1, 3)):
                self.emit("add %s %s" % (n, self.int_lit()))
                v.minlen += 1
            if self.r.random() < 0.4:
                inner = self.fresh("l")
                self.emit("list %s" % inner)
                self.emit("add %s %s" % (inner, self.str_lit()))
                self.emit("add %s %s" % (n, inner))
                v.elem = "mixed"
                self.bind(Var(inner, "list", 1, "str", loop=self.loop))
            src = v
        else:
            src = self.r.choice([l for l in lists if l.elem in ("int", "mixed")] or lists)
        t = self.fresh("t")
        d = self.fresh("d")
        self.emit("%s = $encodelist$(%s)" % (t, src.name))
        self.emit("$print$(%s)" % t)
        self.bind(Var(t, "str", loop=self.loop))
        if src.elem == "str" or src.elem == "mixed" and not self.empty_list_text:
            return  # strings may hold commas and blanks: list text is not for them
        self.emit("%s = $decodelist$(%s)" % (d, t))
        self.emit("$print$(%s)" % d)
        self.emit("$print$(($encodelist$(%s) == %s))" % (d, t))
        self.bind(Var(d, "decoded", loop=self.loop))

    def s_misc(self, depth):
        c = self.r.random()
        lists = self.vars_of("list")
        strs = [v for v in self.vars_of("str")]
        if c < 0.15 and lists:
            self.emit("$print$($linvert$(%s))" % self.r.choice(lists).name)
        elif c < 0.3:
            t = self.r.choice(['"integer"', '"string"', '"float"', '"func"', '"bytes"', '"list"'])
            self.emit("$print$($typeof$($turn$(%s %s)))" % (self.r.choice([self.int_expr(), self.float_lit(), '"%d"' % self.r.randint(0, 99)]), t))
        elif c < 0.45:
            ints = [v for v in self.vars_of("int") if v.name != "element"]
            if ints:
                v = self.r.choice(ints).name
                self.emit('$print$($eval$("%s + %d"))' % (v, self.r.randint(0, 9)))
            else:
                self.emit('$print$($eval$("(2 * %d)"))' % self.r.randint(0, 9))
        elif c < 0.6:
            # a scratch variable, destroyed and never used again
            n = self.fresh("del")
            self.emit("%s = %s" % (n, self.int_expr()))
            self.emit("delete %s" % n)
            self.emit("$print$($typeof$(%s))" % n)
        elif c < 0.7:
            n = self.fresh("s")
            w = self.r.choice([x for x in WORDS if len(x) > 1])
            self.emit('%s = "%s"' % (n, w))
            p = self.r.randint(0, len(w) - 1)
            ch = self.fresh("ch")
            if not self.no_rebind_here():
                self.emit("index %s %d %s" % (n, p, ch))
                self.emit("$print$(%s)" % ch)
            self.bind(Var(n, "str", loop=self.loop))
        elif c < 0.8:
            self.emit('$print$($typeof$($func$(%s)))' % self.r.choice([self.int_expr(), "{ end 1 }", self.str_lit()]))
        elif c < 0.9 and self.objects:
            o = self.r.choice(self.objects)
            k = self.fresh("k")
            self.emit('%s = "n"' % k)
            self.emit('$print$((%s -> %s))' % (o, k))
            self.bind(Var(k, "str", loop=self.loop))
        else:
            self.emit("$print$($size$($str$(%s)))" % self.any_expr()[1])

    def s_object(self):
        o = self.r.choice(self.objects)
        c = self.r.random()
        if c < 0.4:
            self.emit('$(%s -> "inc")$(%s)' % (o, self.int_expr()))
        elif c < 0.6:
            self.emit('(%s n) = %s' % (o, self.int_expr()))
        elif c < 0.8:
            self.emit('$(%s -> "show")' % o)
        else:
            self.emit('$print$($(%s -> "get"))' % o)

    # ---- definitions
    def def_func(self):
        name = self.fresh("f")
        kind = self.r.choice(["plain", "plain", "named", "rec", "caller"])
        arity = self.r.randint(0, 3) if kind == "plain" else (2 if kind == "named" else 1)
        saved = self.scopes
        self.scopes = [dict()]
        self.emit("%s = {" % name)
        self.ind += 1
        if kind == "rec":
            self.emit("compare (arg0 < 1) {")
            self.emit("    end %s" % self.int_lit())
            self.emit("}")
            self.emit("end (arg0 + $%s$((arg0 - 1))$L(%s))" % (name, name))
        elif kind == "caller":
            g = [v for v in saved[0].values() if v.typ == "int"]
            if g:
                self.emit("%s += arg0" % self.r.choice(g).name)
            self.emit("end (arg0 * 2)")
        else:
            pn = ["p%d_%d" % (self.count, k) for k in range(arity)] if kind == "named" else ["arg%d" % k for k in range(arity)]
            for p in pn:
                self.bind(Var(p, "int"))
            for _ in range(self.r.randint(1, 4)):
                self.stmt(2)
            if self.r.random() < 0.5 and pn:
                self.emit("compare (%s > 3) {" % pn[0])
                self.emit("    end (%s - 1)" % pn[0])
                self.emit("}")
            self.emit("end %s" % self.int_expr())
        self.ind -= 1
        self.emit("}")
        self.scopes = saved
        if kind == "named":
            pl = self.fresh("pl")
            self.emit("list %s" % pl)
            for k in range(arity):
                self.emit('add %s "p%d_%d"' % (pl, int(name[1:]), k))
            self.emit("%s = $setargmap$(%s %s)" % (name, name, pl))
        self.funcs.append((name, arity, kind))

    def def_class(self):
        name = self.fresh("C")
        self.emit("class %s {" % name)
        self.ind += 1
        self.emit("n = %s" % self.int_lit())
        self.emit('label = %s' % self.str_lit())
        self.emit("inc = {")
        self.emit("    (self n) += arg0")
        self.emit("}")
        self.emit("get = {")
        self.emit('    end (self -> "n")')
        self.emit("}")
        self.emit("show = {")
        self.emit('    $print$(((self -> "label") + ":" + $str$((self -> "n"))))')
        self.emit("}")
        self.ind -= 1
        self.emit("}")
        for _ in range(self.r.randint(1, 2)):
            o = self.fresh("o")
            self.emit("%s = $%s$L()" % (o, name))
            self.objects.append(o)

    def program(self):
        for _ in range(self.r.randint(2, 5)):
            self.s_assign_new()
        for _ in range(self.r.randint(0, 3)):
            self.def_func()
        if self.r.random() < 0.5:
            self.def_class()
        for _ in range(self.r.randint(10, 40)):
            self.stmt(0)
        return "\n".join(self.lines) + "\n"


BUILTINS = ["print", "size", "int", "str", "float", "chr", "typeof", "encodelist", "decodelist",
            "linvert", "turn", "func", "eval"]


def variant(prog, args):
    lines = prog.split("\n")
    if "--exec-in-loops" in args:
        out = []
        for line in lines:
            out.append(line)
            s = line.strip()
            if (s.startswith("until ") or s.startswith("each ")) and s.endswith("{"):
                indent = line[:len(line) - len(line.lstrip())]
                out.append(indent + '    exec ("end")')
        lines = out
    if "--dynamic-callees" in args:
        lines = [re.sub(r"\$([A-Za-z_]\w*)(?=\$)", r"$(\1)", l) for l in lines]
        lines = [re.sub(r"\$([A-Za-z_]\w*)(?![\w$(])", r"$(\1)", l) for l in lines]
    head = []
    if "--odd-name" in args:
        head.append("~ = 0")
    if "--setargmap-builtins" in args:
        head += ["list _pn", 'add _pn "arg0"', 'add _pn "arg1"', 'add _pn "arg2"']
        head += ["%s = $setargmap$(%s _pn)" % (b, b) for b in BUILTINS]
    return "\n".join(head + lines)


def main():
    args = sys.argv[1:]
    seed = int(args[0])
    g = Gen(seed, until_rebind="--no-until-rebind" not in args,
            empty_list_text="--no-empty-list-text" not in args,
            eval_wrap="--eval-wrap" in args)
    sys.stdout.write(variant(g.program(), args))


if __name__ == "__main__":
    main()
