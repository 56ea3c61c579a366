set n [lindex $argv 0]
set s ""
for {set k 0} {$k < $n} {incr k} {
    append s "ab"
}
puts [string length $s]
