local f = io.open("text.txt", "r")
local text = f:read("a")
f:close()
local spaces = 0
for element in text:gmatch(".") do
    if element == " " then
        spaces = spaces + 1
    end
end
print(spaces)
