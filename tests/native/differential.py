#!/usr/bin/env python3
"""The standard library's native forms against the functions' DRAV texts.

    differential.py DRAV DRAV_AS_WRITTEN [--seed N] [--programs N] [--only f,g]

For every function with a native form, writes programs of random calls
(empty, huge, negative, nan and infinite numbers, numeric and other text,
bytes above 127, mixed lists, lists of lists, missing arguments, caller
variables named like the functions' own) and runs each with both
interpreters: drav, where the forms apply, and drav_as_written, built
without them, where every function runs its DRAV text. Standard output,
the exit status and the error line (kind and message) must be the same.
After each call a program prints the result, its type, the arguments and
the caller's variables that share names with the library's own, so an
effect on variables shows too.
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile

SAFE = "abcxyz ABC019.,-"


class Program:
    """A DRAV program built statement by statement."""

    def __init__(self, rng, hostile):
        self.rng = rng
        # Whether values that make the functions fail (text where a number
        # is read, arguments left out) may come.
        self.hostile = hostile
        self.texts = False
        self.lines = []
        self.count = 0

    def name(self):
        self.count += 1
        return f"v{self.count}"

    def text_expr(self, alphabet=None, size=None, high=0.1):
        rng = self.rng
        n = rng.choice([0, 1, 2, 3, 5, 8, 20]) if size is None else size
        pieces, run = [], ""
        for _ in range(n):
            r = rng.random()
            if r < high:
                if run:
                    pieces.append(f'"{run}"')
                    run = ""
                pieces.append(f"$chr$({rng.choice([9, 10, 13, 34, 36, 40, 123, 125, 128, 200, 255, 0])})")
            else:
                run += rng.choice(alphabet or SAFE)
        if run or not pieces:
            pieces.append(f'"{run}"')
        if len(pieces) == 1:
            return pieces[0]
        return "(" + " + ".join(pieces) + ")"

    def number_expr(self):
        rng = self.rng
        return rng.choice([
            str(rng.randint(-5, 5)), str(rng.randint(-2**31, 2**31 - 1)), "0", "-1",
            "(2147483647 * 4)", "(0 - (2147483647 * 2147483647))", "2.5", "-2.5", "0.5", "-0.0",
            "1.0e300", "3.14159", "-7.75", "4294967296.0", '$float$("nan")', '$float$("inf")',
            '$float$("-inf")', "1.0e-300", str(rng.randint(-100, 100)) + ".0",
        ])

    def scalar(self, strings=0.4):
        rng = self.rng
        r = rng.random()
        if r < strings:
            return self.text_expr()
        if r < strings + 0.08:
            numeric = ['"42"', '" 7"', '"3.5"', '"-2"', '"1e3"', '"0x1A"']
            return rng.choice(numeric + (['"abc"', '""'] if self.hostile else []))
        if r < 0.97:
            return self.number_expr()
        return rng.choice(["(1 % 2)", "{end 1}", '$bytes$("x")'])

    def value(self, kind="any", depth=0):
        """Statements that bind a new variable to a random value; its name."""
        rng = self.rng
        v = self.name()
        if kind == "any":
            kind = rng.choice(["scalar", "scalar", "text", "list", "intlist"])
        if kind == "text":
            self.lines.append(f"{v} = {self.text_expr()}")
        elif kind == "scalar":
            self.lines.append(f"{v} = {self.scalar()}")
        elif kind == "num":
            numeric = ['"42"', '" 7"', '"3.5"', '"-2"', '"1e3"', "(1 % 2)", "{end 1}"]
            x = self.scalar(0.4) if self.hostile else rng.choice([self.number_expr()] * 6 + numeric)
            self.lines.append(f"{v} = {x}")
        elif kind == "int":
            choices = [str(rng.randint(-6, 12)), self.number_expr()] + ([self.scalar(0.1)] if self.hostile else [])
            self.lines.append(f"{v} = {rng.choice(choices)}")
        elif kind in ("list", "intlist", "textlist", "biglist", "numlist"):
            n = rng.choice([0, 1, 2, 3, 5, 9, 30]) if kind != "biglist" else rng.choice([500, 3000])
            self.lines.append(f"list {v}")
            for _ in range(n):
                if kind == "numlist":
                    x = rng.choice([self.number_expr(), str(rng.randint(-9, 9)), '"5"', '"2.5"'])
                elif kind == "intlist" or kind == "biglist":
                    x = str(rng.randint(-1000, 1000)) if rng.random() < 0.9 else self.number_expr()
                elif kind == "textlist":
                    x = self.text_expr(alphabet="abc ", size=rng.choice([0, 1, 3, 7, 8, 9]))
                elif depth < 2 and rng.random() < 0.15:
                    x = self.value("list", depth + 1)
                else:
                    x = self.scalar()
                self.lines.append(f"add {v} {x}")
        return v

    def show(self, *names):
        for n in names:
            self.lines.append(f"$print$(($typeof$({n}) + \" \" + $str$({n})))")


# Callers' variables named like the library's own; printed after each call.
SHADOWS = ["_x", "_s", "_out", "_i", "element", "_p"]


def arguments(prog, kinds):
    return [prog.value(k) for k in kinds]


# function: argument kinds (a list of choices per argument; those marked
# "!" only in hostile programs)
FUNCTIONS = {
    "substr": (["text", "scalar", "intlist"], ["int"], ["int"]),
    "find": (["search"], ["pattern"]),
    "split": (["search"], ["pattern"]),
    "replace": (["search"], ["pattern"], ["text"]),
    "join": (["list", "textlist", "text", "scalar"], ["text"]),
    "trim": (["blanks", "scalar"],),
    "upper": (["text", "scalar"],),
    "lower": (["text", "scalar"],),
    "startswith": (["search"], ["pattern"]),
    "endswith": (["search"], ["pattern"]),
    "repeat": (["text"], ["small", "width"]),
    "ord": (["text", "scalar"],),
    "padleft": (["text", "scalar"], ["width"]),
    "padright": (["text", "scalar"], ["width"]),
    "hex": (["int", "num"],),
    "fixed": (["int", "num", "angle", "unit", "decimal"], ["digits"]),
    "format": (["text", "braces"], ["list", "textlist", "text", "scalar"]),
    "order": (["text", "scalar", "search"], ["text", "scalar", "search"]),
    "sort": (["list", "intlist", "textlist", "biglist", "text", "scalar"],),
    "sortby": (["intlist", "numlist", "textlist", "list"], ["comparator"]),
    "slice": (["list", "text", "scalar"], ["int"], ["int"]),
    "contains": (["list", "textlist", "text"], ["scalar", "text"]),
    "sum": (["intlist", "numlist", "!list", "!text"],),
    "map": (["intlist", "numlist", "textlist", "list", "text"], ["mapper"]),
    "filter": (["intlist", "numlist", "textlist", "list", "text"], ["mapper"]),
    "reverse": (["list", "text", "scalar", "biglist"],),
    "unique": (["list", "textlist", "intlist", "text", "scalar", "duplicates"],),
    "insert": (["listname"], ["int", "small"], ["scalar", "list"]),
    "heappush": (["heapname"], ["scalar", "pair"]),
    "heappop": (["heapname"],),
    "_lists_cmp": (["scalar", "text", "list"], ["scalar", "text", "list"], ["small"]),
    "mod": (["int", "num"], ["int", "num"]),
    "div": (["int", "num"], ["int", "num"]),
    "abs": (["int", "num"],),
    "min": (["int", "num"], ["int", "num"]),
    "max": (["int", "num"], ["int", "num"]),
    "pow": (["int", "num"], ["small", "int"]),
    "gcd": (["int"], ["int"]),
    "sqrt": (["int", "num"],),
    "floor": (["int", "num"],),
    "round": (["int", "num"],),
    "ceil": (["int", "num"],),
    "sin": (["int", "num", "angle"],),
    "cos": (["int", "num", "angle"],),
    "tan": (["int", "num", "angle"],),
    "_math_sincos": (["int", "num", "angle"],),
    "exp": (["int", "num", "angle"],),
    "atan2": (["int", "num", "angle"], ["int", "num", "angle"]),
    "atan": (["int", "num", "angle"],),
    "asin": (["int", "num", "unit"],),
    "acos": (["int", "num", "unit"],),
    "log": (["int", "num", "angle"],),
    "log10": (["int", "num", "angle", "power"],),
    "band": (["int", "num"], ["int", "num"]),
    "bor": (["int", "num"], ["int", "num"]),
    "bxor": (["int", "num"], ["int", "num"]),
    "bnot": (["int", "num"],),
    "shl": (["int", "num"], ["shift"]),
    "shr": (["int", "num"], ["shift"]),
    "_math_bits": (["int"], ["int"], ["small", "num"]),
    "_math_shift": (["int"], ["shift"]),
    "isint": (["checkable"],),
    "toint": (["checkable", "int"], ["scalar"]),
    "_checks_int": (["checkable"],),
    "isnumber": (["checkable", "numtext"],),
    "csvparse": (["csv"],),
    "_json_quote": (["text", "scalar", "ctrltext"],),
    "jsonformat": (["jsonvalue", "list", "scalar", "text"],),
    "jsonparse": (["jsontext"],),
    "csvformat": (["rows", "list", "text", "!scalar"],),
    "bsearch": (["sortedlist", "text", "list"], ["scalar", "text"]),
    "readlines": (["file"],),
    "appendfile": (["file"], ["text", "ctrltext", "scalar"]),
    "copyfile": (["file"], ["newfile"]),
    "writelines": (["newfile"], ["list", "textlist", "text", "!scalar"]),
    "seed": (["int", "num"],),
    "random": (["int", "small", "num"],),
    "choice": (["list", "text", "intlist", "!scalar"],),
    "shuffle": (["list", "text", "intlist", "biglist", "!scalar"],),
}

MODULES = {"strings": ["substr", "find", "split", "replace", "join", "trim", "upper", "lower", "startswith",
                       "endswith", "repeat", "ord", "padleft", "padright", "order", "hex", "format", "fixed"],
           "lists": ["sort", "sortby", "slice", "contains", "sum", "_lists_cmp", "map", "filter", "reverse", "bsearch", "unique",
                     "insert", "heappush", "heappop"],
           "checks": ["isint", "toint", "_checks_int", "isnumber"],
           "csv": ["csvparse", "csvformat"],
           "json": ["_json_quote", "jsonformat", "jsonparse"],
           "files": ["readlines", "writelines", "appendfile", "copyfile"],
           "random": ["seed", "random", "choice", "shuffle"],
           "math": ["mod", "div", "abs", "min", "max", "pow", "gcd", "sqrt", "floor", "round", "ceil", "band", "bor", "bxor",
                    "bnot", "shl", "shr", "_math_bits", "_math_shift", "sin", "cos", "tan",
                    "_math_sincos", "exp", "log", "log10", "atan2", "atan", "asin", "acos"]}
MODULE_OF = {f: m for m, fs in MODULES.items() for f in fs}

# (text, whether it takes any elements; the others compare numbers)
COMPARATORS = [
    ("{\n    end (arg0 < arg1)\n}", False),
    ("{\n    end (arg0 > arg1)\n}", False),
    ("{\n    end ($size$(arg0) < $size$(arg1))\n}", True),
    ("{\n    calls += 1\n    end (arg0 < arg1)\n}", False),
    ("{\n    end ($order$(arg0 arg1) < 0)\n}", True),
    ("{\n    list _mine\n    end (arg0 < arg1)\n}", False),
    ("{\n    end ($str$(arg0) == $str$(arg1))\n}", True),
    ("{\n    calls += 1\n    end ($order$(arg1 arg0) < 0)\n}", True),
    ("{\n    $print$((\"cmp \" + $str$(arg0) + \" \" + $str$(arg1)))\n    end (arg1 < arg0)\n}", False),
    # Answers that are not 1 or 0: fractions (false as conditions), texts.
    ("{\n    end ((arg1 - arg0) / 4.0)\n}", False),
    ("{\n    end $str$((arg0 < arg1))\n}", False),
    ("{\n    end (arg0 < \"x\")\n}", None),  # fails: hostile programs only
]


# Kinds of argument that are one of a few literals.
LITERALS = {
    "unit": ["0.5", "-0.5", "1.0", "-1.0", "0.0", "0.999", "-0.25", "1.5"],
    "power": ["1", "10", "1000", "100000.0", "1.0e20", "1.0e27", "1.0e28", "0.01"],
    "angle": ["0.5", "-1.25", "3.14159265358979", "100.0", "-1.0e10", "1.0e-30", "7.853981633974483",
              "1.5707963267948966"],
    "small": ["-2", "0", "1", "2", "3", "5", '"2"', "1.5", "31", "-3"],
    "digits": ["0", "1", "2", "3", "6", "20", "40", "-1", '"2"', "2.9"],
    "decimal": ["0.125", "-2.5", "2.675", "1.005", "0.5", "-0.5", "1.5", "1.0e-5", "123456789.987654321",
                "0.0001", "-0.0", "1.0e25", "4.35", "1.0e-20", "99.995"],
}


def dravtext(text):
    """A DRAV expression for any text, its awkward bytes as $chr$ calls."""
    pieces, run = [], ""
    for ch in text.encode("utf-8"):
        c = chr(ch)
        if c.isalnum() and ch < 128 or c in " ,.:-+[]":
            run += c
            continue
        if run:
            pieces.append(f'"{run}"')
            run = ""
        pieces.append(f"$chr$({ch})")
    if run or not pieces:
        pieces.append(f'"{run}"')
    return pieces[0] if len(pieces) == 1 else "(" + " + ".join(pieces) + ")"


def make_argument(prog, kind):
    rng = prog.rng
    if kind == "search":
        v = prog.name()
        prog.lines.append(f"{v} = {prog.text_expr(alphabet='ab ', size=rng.choice([0, 1, 4, 10, 40]), high=0.05)}")
        return v
    if kind == "pattern":
        v = prog.name()
        pattern = rng.choice(['"a"', '"ab"', '"aa"', '" "', '""', '"aba"', '"b "', prog.scalar()])
        prog.lines.append(f"{v} = {pattern}")
        return v
    if kind == "blanks":
        v = prog.name()
        pad = lambda: " + ".join(rng.choice(['" "', "$chr$(9)", "$chr$(10)", "$chr$(13)", "$chr$(11)"])
                                 for _ in range(rng.randint(1, 3)))
        prog.lines.append(f"{v} = ({pad()} + {prog.text_expr()} + {pad()})")
        return v
    if kind == "csv":
        v = prog.name()
        if prog.hostile:
            pieces = [rng.choice(['"a"', '"bc"', '","', "$chr$(34)", "$chr$(10)", "$chr$(13)", '" "', '""',
                                  "($chr$(13) + $chr$(10))", "$chr$(200)"])
                      for _ in range(rng.choice([0, 1, 3, 8, 20, 60]))]
        else:
            # Rows of plain and quoted fields, as a careful writer makes them.
            q = "$chr$(34)"
            plain = ['"a"', '"bc d"', '""', "$chr$(200)", '"1.5"', '" x "']
            quoted = [f"({q} + {q} + {q} + {q})", f'({q} + "a,b" + {q})', f"({q} + $chr$(10) + {q} + {q} + {q})",
                      f'({q} + "x" + $chr$(13) + $chr$(10) + {q})']
            pieces = []
            for r in range(rng.choice([0, 1, 2, 5, 30])):
                if r:
                    pieces.append(rng.choice(["$chr$(10)", "($chr$(13) + $chr$(10))"]))
                for c in range(rng.choice([1, 2, 4])):
                    if c:
                        pieces.append('","')
                    pieces.append(rng.choice(plain + quoted))
            if pieces and rng.random() < 0.5:
                pieces.append("$chr$(10)")
        prog.lines.append(f"{v} = (" + " + ".join(pieces or ['""']) + ")")
        return v
    if kind in ("file", "newfile"):
        v = prog.name()
        prog.lines.append(f'{v} = "{v}.txt"')
        if kind == "file" and rng.random() < 0.9:
            pieces = [rng.choice(['"a b"', "$chr$(10)", "$chr$(13)", "($chr$(13) + $chr$(10))", "$chr$(200)", '""'])
                      for _ in range(rng.choice([0, 1, 3, 12]))]
            prog.lines.append(f"$_writefile$({v} (" + " + ".join(pieces or ['""']) + "))")
        return v
    if kind == "numtext":
        v = prog.name()
        parts = [rng.choice(["", "-", "+"]), rng.choice(["", "0", "12", "000", "7"]), rng.choice(["", ".", ".5", ".000", ".0012"]),
                 rng.choice(["", "e", "E5", "e-4931", "e+4932", "e999999", "e-", "x", "e4930", "e-4950"])]
        pad = rng.choice(['""', '" "', "$chr$(9)"])
        prog.lines.append(f'{v} = ({pad} + "' + "".join(parts) + '")')
        return v
    if kind == "checkable":
        v = prog.name()
        text = rng.choice(["42", "-7", "+3", " 12 ", "9223372036854775807", "9223372036854775808",
                           "-9223372036854775808", "-9223372036854775809", "1.5", "", "-", "+", "12a",
                           "0007", "99999999999999999999", "--1", " - 4"])
        pads = ['""', '" "', "$chr$(9)", "$chr$(13)", "$chr$(11)"]
        prog.lines.append(f'{v} = ({rng.choice(pads)} + "{text}" + {rng.choice(pads)})'
                          if rng.random() < 0.8 else f"{v} = {prog.scalar()}")
        return v
    if kind == "width":
        v = prog.name()
        width = rng.choice([str(rng.randint(-5, 40)), '"12"', "7.9", "-0.5", '$float$("nan")'] +
                           (['"x"'] if prog.hostile else []))
        prog.lines.append(f"{v} = {width}")
        return v
    if kind == "jsontext":
        def json_of(depth):
            r = rng.random()
            if depth < 3 and r < 0.25:
                return "{" + ", ".join(f'{json_string()}: {json_of(depth + 1)}' for _ in range(rng.choice([0, 1, 3]))) + "}"
            if depth < 3 and r < 0.45:
                return "[" + ",".join(json_of(depth + 1) for _ in range(rng.choice([0, 1, 4]))) + "]"
            if r < 0.7:
                return rng.choice(["0", "-0", "12", "-7", "3.25", "1e3", "-2.5E-3", "1.0e400", "9223372036854775807",
                                   "9223372036854775808", "-9223372036854775808", "123456789012345678901234",
                                   "0.000", "1e-5000", "-0.0e9999"])
            if r < 0.8:
                return rng.choice(["true", "false", "null", "NaN", "Infinity", "-Infinity"])
            return json_string()
        def json_string():
            pieces = [rng.choice(["a", "b c", "\\n", "\\u00e9", "\\ud83d\\ude00", "\\ud800", '\\"', "\\\\", "\\/",
                                  "\\t", "x" * 9, "\u00e9"]) for _ in range(rng.choice([0, 1, 3]))]
            return '"' + "".join(pieces) + '"'
        text = rng.choice([" ", "", "\n"]) + json_of(0) + rng.choice(["", " ", "\r\n"])
        if prog.hostile:
            cut = rng.randint(0, len(text))
            text = rng.choice([text[:cut], text[:cut] + rng.choice(["x", ",", "]", "}", ":", "01", "\\q", "\x01"]) + text[cut:],
                               text + " 1", "[1,]", "{,}", "-", "-x", "\"abc", "\"\\u12G4\""])
        prog.lines.append(f"{prog.name()} = {dravtext(text)}")
        return f"v{prog.count}"
    if kind == "jsonvalue":
        def build(depth):
            r = rng.random()
            if depth > 2 or r < 0.4:
                return make_argument(prog, rng.choice(["scalar", "ctrltext", "text", "list"]))
            v = prog.name()
            if r < 0.7:
                prog.lines.append(f"{v} = $mapnew")
                for _ in range(rng.choice([0, 1, 3])):
                    prog.lines.append(f"$mapset$({v} {prog.text_expr(size=rng.choice([0, 2, 9]))} {build(depth + 1)})")
            else:
                prog.lines.append(f"list {v}")
                for _ in range(rng.choice([0, 1, 3])):
                    prog.lines.append(f"add {v} {build(depth + 1)}")
            return v
        return build(0)
    if kind == "ctrltext":
        v = prog.name()
        prog.lines.append(f"{v} = (" + " + ".join(f"$chr$({rng.choice([0, 1, 8, 9, 10, 12, 13, 27, 31, 32, 34, 47, 92, 127, 200])})"
                                                 for _ in range(rng.choice([1, 5, 20]))) + ")")
        return v
    if kind == "rows":
        v = prog.name()
        prog.lines.append(f"list {v}")
        for _ in range(rng.choice([0, 1, 3, 8])):
            row = prog.value(rng.choice(["textlist", "list", "text"]))
            prog.lines.append(f"add {v} {row}")
        return v
    if kind == "sortedlist":
        v = prog.value(rng.choice(["intlist", "textlist", "list"]))
        s = prog.name()
        prog.lines.append(f"{s} = $sort$({v})")
        return s
    if kind in ("listname", "heapname"):
        # The name of a list variable of the caller (now and then of
        # something else), kept from one call to the next.
        if not hasattr(prog, "heap"):
            prog.heap = prog.value(rng.choice(["intlist", "textlist", "list"]) if kind == "listname" else "intlist")
            if kind == "heapname":
                prog.lines.append(f"$print$($sort$({prog.heap}))")
        v = prog.name()
        other = rng.choice(['"nosuch"', '"calls"', "5", '"_lists_ref"'])
        prog.lines.append(f'{v} = "{prog.heap}"' if rng.random() < 0.9 or not prog.hostile else f"{v} = {other}")
        return v
    if kind == "duplicates":
        v = prog.name()
        prog.lines.append(f"list {v}")
        pool = [prog.scalar() for _ in range(4)] + ['"7"', "7", "7.0", '""', "(1 % 2)"]
        for _ in range(rng.choice([2, 6, 20])):
            prog.lines.append(f"add {v} {rng.choice(pool)}")
        return v
    if kind == "pair":
        v = prog.name()
        prog.lines.append(f"list {v}")
        prog.lines.append(f"add {v} {prog.scalar(0.3)}")
        prog.lines.append(f'add {v} "item"')
        return v
    if kind in LITERALS:
        v = prog.name()
        prog.lines.append(f"{v} = {rng.choice(LITERALS[kind])}")
        return v
    if kind == "shift":
        v = prog.name()
        shift = rng.choice([str(rng.randint(-70, 70)), "0", "63", "64", "-63", "-64", "1", '"3"', "2.5"])
        prog.lines.append(f"{v} = {shift}")
        return v
    if kind == "braces":
        v = prog.name()
        prog.lines.append(f"{v} = (" + " + ".join(rng.choice(['"a"', "$chr$(123)", "$chr$(125)", '" "', "$chr$(200)"])
                                                 for _ in range(rng.choice([1, 4, 12]))) + ")")
        return v
    if kind == "mapper":
        v = prog.name()
        mappers = ["{\n    end $str$(arg0)\n}", "{\n    end ($size$(arg0) > 1)\n}", "{\n    calls += 1\n    end calls\n}",
                   "{\n    end ($typeof$(element) + $str$(arg1))\n}", "{\n    list _mine\n    end 1\n}",
                   "{\n    $print$(arg0)\n    end (arg0 == element)\n}", "{\n    end arg0\n}",
                   '{\n    end $setargmap$(arg0 "x")\n}', "{\n    end (arg0 + 1)\n}" if prog.hostile else "{\n    end 0\n}"]
        prog.lines.append(f"{v} = {rng.choice(mappers)}")
        return v
    if kind == "comparator":
        v = prog.name()
        comparators = [c for c, any_elements in COMPARATORS
                       if prog.hostile or (any_elements is not None and (any_elements or not prog.texts))]
        prog.lines.append(f"{v} = {rng.choice(comparators)}")
        return v
    return prog.value(kind)


def program_for(function, rng, cases, hostile):
    prog = Program(rng, hostile)
    prog.lines.append(f'also "{MODULE_OF[function]}"')
    if MODULE_OF[function] != "strings":
        prog.lines.append('also "strings"')
    prog.lines.append("calls = 0")
    # Callers' variables with the library's own names, in some programs;
    # "arg2" is then what a call with fewer arguments finds.
    for s in SHADOWS:
        if rng.random() < 0.3:
            prog.lines.append(f"{s} = {prog.scalar()}")
    if rng.random() < 0.2:
        prog.lines.append("arg2 = " + rng.choice(["1", "3", '"x"']))
    for _ in range(cases):
        kinds = FUNCTIONS[function]
        # Now and then an argument fewer than the function reads.
        count = len(kinds) - (1 if hostile and len(kinds) > 1 and rng.random() < 0.1 else 0)
        args = []
        prog.texts = False
        for i in range(count):
            # Kinds marked "!" only in hostile programs.
            kind = rng.choice([k for k in kinds[i] if hostile or not k.startswith("!")]).lstrip("!")
            prog.texts = prog.texts or kind in ("textlist", "list")
            args.append(make_argument(prog, kind))
        call = f"${function}$({' '.join(args)})" if args else f"${function}"
        if rng.random() < 0.04 and MODULE_OF[function] == "strings":
            # By name: a variable list (with or without the module's tables).
            call += rng.choice(["$L(" + " ".join(args + ["_strings_chars", "_strings_lower", "_strings_upper",
                                                          "_strings_blanks", "_strings_search"]) + ")",
                                "$L(" + " ".join(args) + ")"])
        prog.lines.append(f"r = {call}")
        prog.show("r", *args)
        if function in ("insert", "heappush", "heappop"):
            prog.show(prog.heap)
        if function in ("writelines", "appendfile", "copyfile"):
            for path in args[:2] if function == "copyfile" else args[:1]:
                prog.lines.append(f"$print$($encodebytes$($_readbinfile$({path})))")
                prog.lines.append(f"$print$($_readfile$({path}))")
        if MODULE_OF[function] == "random":
            prog.show("_random_state")
            if rng.random() < 0.2:
                prog.lines.append(f"$seed$({rng.randint(-5, 2**31 - 1)})")
        prog.show("calls")
    names = "names"
    prog.lines.append("vars = $_getvars")
    prog.lines.append(f"index vars 0 {names}")
    prog.lines.append(f"$print$({names})")
    for s in SHADOWS:
        prog.lines.append(f"where {names} \"{s}\" at")
        prog.lines.append("compare (at != -1) {")
        prog.lines.append(f"    $print$(($typeof$({s}) + \" \" + $str$({s})))")
        prog.lines.append("}")
    return "\n".join(prog.lines) + "\n"


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))


MAP_KEYS = ['"a"', '"b"', '"abcdefgh1"', '"abcdefgh2"', '"abcdefg"', "7", '"7"', "7.5", '""',
            '($chr$(200) + "x")', '($chr$(255) + $chr$(0))', '"zz top"', "-3", '"abcdefgh"']


def map_program(rng, cases, hostile):
    """Random map operations on a few maps, their lists printed whole."""
    prog = Program(rng, hostile)
    prog.lines += ['also "maps"', "calls = 0", "m = $mapnew", "other = $mapnew"]
    for s in SHADOWS:
        if rng.random() < 0.3:
            prog.lines.append(f"{s} = {prog.scalar()}")
    if rng.random() < 0.3:
        prog.lines.append("_mapget_default = 5")
    held = rng.random() < 0.3
    if held:
        # A copy of the buckets and a name of one: the doubling must leave
        # them as they were.
        prog.lines += ["index m 2 heldlive", "heldold = heldlive", "index heldlive 0 heldfirst"]
    keys = MAP_KEYS + [prog.text_expr(alphabet="ab", size=rng.choice([1, 2, 8, 9])) for _ in range(4)]
    keys += [prog.text_expr(size=rng.choice([0, 1, 3, 12]), high=0.4) for _ in range(3)] + [prog.scalar() for _ in range(3)]
    if rng.random() < 0.5:
        # Many keys, some deleted again: deep trees and rotations both ways.
        n, step, modulo = rng.choice([60, 300, 1500]), rng.choice([7, 11]), rng.choice([50, 97, 1000])
        prog.lines += ["i = 0", f"until (i < {n}) {{",
                       f'    key = ("abcdefg" + $str$(((i * {step}) - (((i * {step}) / {modulo}) * {modulo}))))',
                       "    $mapset$(m key i)",
                       "    compare ((i - ((i / 3) * 3)) == 0) {",
                       '        $mapdel$(m ("abcdefg" + $str$((i / 2))))',
                       "    }",
                       "    i += 1",
                       "}", "$print$(m)"]
    for _ in range(cases * 4):
        m = rng.choice(["m", "m", "other"])
        k = rng.choice(keys)
        op = rng.random()
        if op < 0.45:
            call = f"$mapset$({m} {k} {prog.value(rng.choice(['scalar', 'text', 'list']))})"
        elif op < 0.6:
            call = f"$mapget$({m} {k})"
        elif op < 0.7:
            call = f"$mapget$({m} {k} {prog.scalar()})"
        elif op < 0.8:
            call = f"$maphas$({m} {k})"
        elif op < 0.9:
            call = f"$mapdel$({m} {k})"
        else:
            call = f"$mapsize$({m})"
        prog.lines.append(f"r = {call}")
        prog.show("r")
        if hostile and rng.random() < 0.03:
            # A map changed by hand: a count that is not an integer, no
            # buckets or not a list of them, a key that is not a string, a
            # bucket of an odd length, a key moved out of its bucket.
            part, change = rng.choice([(1, ['hand = "x"']), (1, ["hand = 2.5"]), (2, ["hand = 99"]),
                                       (2, ["list none", "hand = none"]),
                                       (2, ["index hand 0 bucket", "add bucket 5", "add bucket 6"]),
                                       (2, ["index hand 1 bucket", 'add bucket "lone"']),
                                       (2, ["index hand 3 bucket", 'add bucket "b"', "add bucket 1"])])
            prog.lines.append(f"index {m} {part} hand")
            prog.lines += change
    prog.show("m", "other")
    if held:
        prog.show("heldold", "heldfirst")
    prog.lines.append("$print$($mapkeys$(m))")
    prog.lines.append("$print$($mapvalues$(m))")
    for s in SHADOWS + ["_mapget_default"]:
        prog.lines.append("vars = $_getvars")
        prog.lines.append("index vars 0 names")
        prog.lines.append(f'where names "{s}" at')
        prog.lines.append("compare (at != -1) {")
        prog.lines.append(f"    $print$(($typeof$({s}) + \" \" + $str$({s})))")
        prog.lines.append("}")
    return "\n".join(prog.lines) + "\n"


def run(binary, folder):
    try:
        done = subprocess.run([binary], cwd=folder, capture_output=True, timeout=120, preexec_fn=limit_memory)
    except subprocess.TimeoutExpired:
        return b"", "timeout", ""
    err = done.stderr.decode("utf-8", "replace").splitlines()
    error = next((line for line in err if line.startswith("drav: uncaught error")), "")
    return done.stdout, done.returncode, error


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("drav")
    ap.add_argument("as_written")
    ap.add_argument("--seed", type=int, default=3)
    ap.add_argument("--programs", type=int, default=10)
    ap.add_argument("--cases", type=int, default=12)
    ap.add_argument("--only")
    args = ap.parse_args()
    only = args.only.split(",") if args.only else list(FUNCTIONS) + ["maps"]
    work = tempfile.mkdtemp(prefix="dravdiff.")
    failures = 0
    errors_seen = 0
    try:
        for function in only:
            for k in range(args.programs):
                rng = random.Random(f"{args.seed}-{function}-{k}")
                folder = os.path.join(work, f"{function}-{k}")
                os.makedirs(folder)
                maker = map_program if function == "maps" else lambda *a, **kw: program_for(function, *a, **kw)
                text = maker(rng, args.cases, hostile=k % 3 == 2)
                with open(os.path.join(folder, "main.DRAV"), "w", encoding="latin-1") as f:
                    f.write(text)
                # Each interpreter in a folder of its own: the programs write files.
                results = []
                for label, binary in (("native", args.drav), ("written", args.as_written)):
                    own = os.path.join(folder, label)
                    os.makedirs(own)
                    shutil.copy(os.path.join(folder, "main.DRAV"), own)
                    results.append(run(binary, own))
                native, written = results
                errors_seen += bool(written[2])
                if native != written:
                    failures += 1
                    keep = os.path.join(tempfile.gettempdir(), f"dravdiff-{function}-{k}.DRAV")
                    shutil.copy(os.path.join(folder, "main.DRAV"), keep)
                    a, b = native[0].splitlines(), written[0].splitlines()
                    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
                    print(f"FAIL {function} program {k} (kept as {keep}):")
                    print(f"  native:     status {native[1]}, {native[2]!r}, line {at}: "
                          f"{a[at] if at < len(a) else '<end>'}")
                    print(f"  as written: status {written[1]}, {written[2]!r}, line {at}: "
                          f"{b[at] if at < len(b) else '<end>'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    total = len(only) * args.programs
    print(f"{total - failures} of {total} programs alike ({errors_seen} ended in an error)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
