-- Long strings are built from parts in Lua: a repeated .. would copy the
-- whole string at every step.
local n = tonumber(arg[1])
local parts = {}
for k = 1, n do
    parts[k] = "ab"
end
print(#table.concat(parts))
