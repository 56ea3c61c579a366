set n [lindex $argv 0]
set count 0
while {$count < $n} {
    incr count
}
puts $count
