local n = tonumber(arg[1])
local numbers = {}
local k = 0
while k < n do
    numbers[#numbers + 1] = k
    k = k + 1
end
local total = 0
for _, element in ipairs(numbers) do
    total = total + element
end
print(total)
