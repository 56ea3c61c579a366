with open("text.txt") as f:
    text = f.read()
spaces = 0
for element in text:
    if element == " ":
        spaces += 1
print(spaces)
