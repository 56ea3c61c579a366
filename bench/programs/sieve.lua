local n = tonumber(arg[1])
local flags = {}
for k = 0, n - 1 do
    flags[k] = 1
end
local primes = 0
for p = 2, n - 1 do
    if flags[p] == 1 then
        primes = primes + 1
        for m = p * p, n - 1, p do
            flags[m] = 0
        end
    end
end
print(primes)
