import sys
n = int(sys.argv[1])
numbers = []
k = 0
while k < n:
    numbers.append(k)
    k += 1
total = 0
for element in numbers:
    total += element
print(total)
