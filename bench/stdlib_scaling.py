"""Scaling of the standard library (stdlib/*.DRAV): every function at n, 2n
and 4n, run through drav with the module's built-in copy (the folder has no
lib). Each doubling may cost at most 2.3 times the time (2.6 for the cases
that are n log n: the sorts, n searches, heap and map operations). Used by
driver.py's `stdlib` mode."""
import os
import resource
import shutil
import subprocess
import tempfile

LIMIT, SORT_LIMIT = 2.3, 2.6

# Inputs a case can start from, each of size N: a text, a list of numbers,
# a list of short words, and a file of N lines (made by the driver).
SETUP = {
    "text": '''s = ""
k = 0
until (k < (@N@ / 4)) {
    s += "ab, "
    k += 1
}
''',
    "numbers": '''list l
v = 7
k = 0
until (k < @N@) {
    v = ((v * 48271) - (((v * 48271) / 2147483647) * 2147483647))
    add l (v / 65536)
    k += 1
}
''',
}
SETUP["words"] = SETUP["numbers"].replace("add l (v / 65536)", 'add l ("w" + $str$((v / 65536)))')
SETUP["digits"] = SETUP["text"].replace("s += \"ab, \"", "s += \"1234\"")
SETUP["csv"] = SETUP["text"].replace("s += \"ab, \"", "s += (\"12,\" + $chr$(34) + \"a,\" + $chr$(34) + $chr$(34) + \"b\" + $chr$(34) + \",x\" + $chr$(10))")
SETUP["json"] = SETUP["text"].replace("s += \"ab, \"", "s += ('{\"k\": [1, 2.5, \"t\\\\n\"], \"m\": {\"n\": null}}, ')") + 's = ("[" + s + "0]")\n'
SETUP["template"] = SETUP["numbers"] + 't = ""\nk = 0\nuntil (k < @N@) {\n    t += "{},"\n    k += 1\n}\n'
SETUP["file"] = SETUP["text"].replace("s += \"ab, \"", "s += (\"ab, \" + $chr$(10))") + \
    '$_writefile$("in.txt" s)\n'

# (name, module, setup, statements run on it, n)
CASES = [
    ("substr", "strings", "text", "r = $substr$(s 1 (@N@ - 2))", 100_000),
    ("find", "strings", "text", 'r = $find$((s + "abc") "abc")', 40_000),
    ("split", "strings", "text", 'r = $split$(s ", ")', 40_000),
    ("join", "strings", "words", 'r = $join$(l ", ")', 50_000),
    ("replace", "strings", "text", 'r = $replace$(s ", " ";")', 40_000),
    ("trim", "strings", "text", 'r = $trim$(("  " + s + "  "))', 100_000),
    ("upper", "strings", "text", "r = $upper$(s)", 100_000),
    ("lower", "strings", "text", "r = $lower$(s)", 100_000),
    ("startswith", "strings", "text", "r = $startswith$(s s)", 100_000),
    ("endswith", "strings", "text", "r = $endswith$(s s)", 100_000),
    ("repeat", "strings", "text", 'r = $repeat$("ab" @N@)', 200_000),
    ("ord", "strings", "text", 'r = 0\neach (s) {\n    r += $ord$(element)\n}', 20_000),
    ("padleft", "strings", "text", 'r = $padleft$("x" @N@)', 200_000),
    ("padright", "strings", "text", 'r = $padright$("x" @N@)', 200_000),
    ("mod/div", "math", "numbers", 'r = 0\neach (l) {\n    r += $mod$(element 7)\n    r += $div$(element -7)\n}', 20_000),
    ("abs/min/max", "math", "numbers", 'r = 0\neach (l) {\n    r += $abs$($min$(element $max$(element 3)))\n}', 20_000),
    ("pow/gcd", "math", "numbers", 'r = 0\neach (l) {\n    r += $gcd$(element $pow$(2 10))\n}', 20_000),
    ("sqrt/floor/round", "math", "numbers", 'r = 0\neach (l) {\n    r += $floor$($sqrt$(element))\n    r += $round$((element / 3.0))\n}', 10_000),
    ("sort numbers", "lists", "numbers", "r = $sort$(l)", 10_000),
    ("sort words", "lists", "words", "r = $sort$(l)", 5_000),
    ("sortby", "lists", "numbers", "less = {\n    end (arg0 < arg1)\n}\nr = $sortby$(l less)", 10_000),
    ("slice", "lists", "numbers", "r = $slice$(l 1 @N@)", 100_000),
    ("contains", "lists", "numbers", "r = $contains$(l -1)", 100_000),
    ("sum", "lists", "numbers", "r = $sum$(l)", 100_000),
    ("map", "lists", "numbers", "f = {\n    end (arg0 + 1)\n}\nr = $map$(l f)", 50_000),
    ("filter", "lists", "numbers", "f = {\n    end (arg0 > 5000)\n}\nr = $filter$(l f)", 50_000),
    ("unique", "lists", "numbers", "r = $unique$(l)", 20_000),
    ("random", "random", "numbers", "r = 0\neach (l) {\n    r += $random$(1000)\n}", 20_000),
    ("shuffle", "random", "numbers", "r = $shuffle$(l)", 50_000),
    ("choice", "random", "numbers", "r = 0\neach (l) {\n    r += $choice$(l)\n}", 20_000),
    ("readlines", "files", "file", 'r = $readlines$("in.txt")', 100_000),
    ("writelines", "files", "words", '$writelines$("out.txt" l)', 50_000),
    ("appendfile", "files", "file", '$appendfile$("in.txt" s)', 100_000),
    ("copyfile", "files", "file", '$copyfile$("in.txt" "out.txt")', 100_000),
    ("isint/toint", "checks", "words", "r = 0\neach (l) {\n    r += $isint$(element)\n    r += $toint$($substr$(element 1 9) 0)\n}", 5_000),
    ("isnumber", "checks", "digits", 'r = $isnumber$(("-" + s + ".5e-3"))', 40_000),
    ("order", "strings", "text", 'r = $order$((s + "a") (s + "b"))', 100_000),
    ("fixed", "strings", "numbers", "r = 0\neach (l) {\n    r = $fixed$((element / 7.0) 3)\n}", 2_000),
    ("hex", "strings", "numbers", "r = 0\neach (l) {\n    r = $hex$(element)\n}", 10_000),
    ("format", "strings", "template", "r = $format$(t l)", 50_000),
    ("sin/cos/tan", "math", "numbers", "r = 0\neach (l) {\n    r += ($sin$(element) + $cos$(element) + $tan$(element))\n}", 2_000),
    ("asin/acos/atan2", "math", "numbers", "r = 0\neach (l) {\n    r += ($asin$((element / 40000.0)) + $acos$(0.5) + $atan2$(element 3))\n}", 2_000),
    ("exp/log/log10", "math", "numbers", "r = 0\neach (l) {\n    r += ($exp$((element / 1000.0)) + $log$(element) + $log10$(element))\n}", 2_000),
    ("ceil", "math", "numbers", "r = 0\neach (l) {\n    r += $ceil$((element / 3.0))\n}", 20_000),
    ("bit operations", "math", "numbers", "r = 0\neach (l) {\n    r += ($band$(element 255) + $bor$(element 3) + $bxor$(element r) + $bnot$(element))\n    r += ($shl$(element 3) + $shr$(element 2))\n}", 2_000),
    ("insert", "lists", "numbers", '$insert$("l" 1 0)\n$insert$("l" 2 0)', 100_000),
    ("bsearch n times", "lists", "numbers", "r = 0\neach (l) {\n    r += $bsearch$(l element)\n}", 5_000),
    ("reverse", "lists", "numbers", "r = $reverse$(l)", 100_000),
    ("heappush/heappop", "lists", "numbers", 'list h\neach (l) {\n    $heappush$("h" element)\n}\nr = 0\nuntil ($size$(h) > 0) {\n    r += $heappop$("h")\n}', 5_000),
    ("mapset/mapget", "maps", "words", "m = $mapnew\neach (l) {\n    $mapset$(m element 1)\n}\nr = 0\neach (l) {\n    r += $mapget$(m element)\n    r += $maphas$(m element)\n}", 5_000),
    ("mapkeys/mapvalues/mapdel", "maps", "words", "m = $mapnew\neach (l) {\n    $mapset$(m element 1)\n}\nr = $mapkeys$(m)\nr = $mapvalues$(m)\neach (l) {\n    $mapdel$(m element)\n}", 5_000),
    ("csvparse", "csv", "csv", "r = $csvparse$(s)", 40_000),
    ("csvformat", "csv", "csv", "r = $csvformat$($csvparse$(s))", 40_000),
    ("jsonparse", "json", "json", "r = $jsonparse$(s)", 20_000),
    ("jsonformat", "json", "json", "r = $jsonformat$($jsonparse$(s))", 20_000),
]

# The cases that are n log n (n comparisons of log n each, or a sort).
NLOGN = ("sort", "bsearch", "heap", "mapset", "mapkeys")


def program(module, setup, body, n):
    text = SETUP[setup] + body + "\n$print$(\"done\")\n"
    if module != "strings" and "$substr$" in body:
        text = 'also "strings"\n' + text
    return ('also "%s"\n' % module + text).replace("@N@", str(n))


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def seconds(drav, folders, runs):
    """For each folder, the least CPU time (user and system) of its runs. On
    a shared machine the CPU time varies far less than the wall time, other
    work only adds to it, and the sizes take turns, so a busy minute slows
    them alike."""
    best = [float("inf")] * len(folders)
    for _ in range(runs):
        for i, folder in enumerate(folders):
            start = cpu_seconds()
            proc = subprocess.run([drav], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            best[i] = min(best[i], cpu_seconds() - start)
            if proc.returncode != 0 or not proc.stdout.rstrip().endswith(b"done"):
                raise SystemExit("stdlib scaling: drav failed in %s:\n%s" % (
                    folder, proc.stderr.decode(errors="replace")[:2000]))
    return best


def scaling(drav, runs, only):
    """(title, header, rows) of the stdlib scaling table; rows end in ok/SLOW."""
    work = tempfile.mkdtemp(prefix="dravstdlib.")
    rows = []
    try:
        for name, module, setup, body, n in CASES:
            if only and name not in only:
                continue
            folders = []
            for k in (1, 2, 4):
                folder = os.path.join(work, "%s-%d" % (name.replace(" ", "_").replace("/", "_"), k))
                os.makedirs(folder)
                with open(os.path.join(folder, "main.DRAV"), "w") as f:
                    f.write(program(module, setup, body, n * k))
                folders.append(folder)
            t = seconds(drav, folders, runs)
            limit = SORT_LIMIT if name.startswith(NLOGN) else LIMIT
            worst = max(t[1] / t[0], t[2] / t[1])
            rows.append([name, f"{n:,}", f"{t[0]:.3f}", f"{t[1]:.3f}", f"{t[2]:.3f}",
                         f"{t[1] / t[0]:.2f}", f"{t[2] / t[1]:.2f}", f"{limit}",
                         "ok" if worst <= limit else "SLOW"])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    header = ["function", "n", "t(n)_s", "t(2n)_s", "t(4n)_s", "t2n/tn", "t4n/t2n", "limit", "result"]
    return (f"Standard library scaling: CPU time of the whole process (least of {runs} runs) at n, 2n "
            "and 4n; each doubling at most the limit", header, rows)
