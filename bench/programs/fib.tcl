proc fib {k} {
    if {$k < 2} {
        return $k
    }
    return [expr {[fib [expr {$k - 2}]] + [fib [expr {$k - 1}]]}]
}
puts [fib [lindex $argv 0]]
