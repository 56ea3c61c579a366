local n = tonumber(arg[1])
local count = 0
while count < n do
    count = count + 1
end
print(count)
