local Counter = {}
Counter.__index = Counter

function Counter.new()
    return setmetatable({hits = 0}, Counter)
end

function Counter:bump()
    self.hits = self.hits + 1
end

local n = tonumber(arg[1])
local c = Counter.new()
local k = 0
while k < n do
    c:bump()
    k = k + 1
end
print(c.hits)
