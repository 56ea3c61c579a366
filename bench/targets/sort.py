text = open("numbers.txt").read()
numbers = [int(x) for x in text[1:-1].split()]
s = sorted(numbers)
print(len(s), s[0], s[-1])
