import sys
n = int(sys.argv[1])
count = 0
while count < n:
    count += 1
print(count)
