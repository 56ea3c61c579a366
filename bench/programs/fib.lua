local function fib(k)
    if k < 2 then
        return k
    end
    return fib(k - 2) + fib(k - 1)
end
print(fib(tonumber(arg[1])))
