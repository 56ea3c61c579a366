set f [open text.txt r]
set text [read $f]
close $f
set spaces 0
foreach element [split $text ""] {
    if {$element eq " "} {
        incr spaces
    }
}
puts $spaces
