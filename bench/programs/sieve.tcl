set n [lindex $argv 0]
set flags [lrepeat $n 1]
set primes 0
for {set p 2} {$p < $n} {incr p} {
    if {[lindex $flags $p] == 1} {
        incr primes
        for {set m [expr {$p * $p}]} {$m < $n} {incr m $p} {
            lset flags $m 0
        }
    }
}
puts $primes
