set n [lindex $argv 0]
set numbers {}
for {set k 0} {$k < $n} {incr k} {
    lappend numbers $k
}
set total 0
foreach element $numbers {
    incr total $element
}
puts $total
