# doubled_text CHAR TIMES: DRAV lines that bind `s` to CHAR doubled TIMES
# times (2^TIMES bytes), made by the program itself: a large text without a
# large file.
doubled_text() {
    printf 's = "%s"\nn = 0\nuntil (n < %s) {\ns = (s + s)\nn = (n + 1)\n}\n' "$1" "$2"
}
