oo::class create Counter {
    variable hits
    constructor {} {
        set hits 0
    }
    method bump {} {
        set hits [expr {$hits + 1}]
    }
    method hits {} {
        return $hits
    }
}
set n [lindex $argv 0]
set c [Counter new]
for {set k 0} {$k < $n} {incr k} {
    $c bump
}
puts [$c hits]
