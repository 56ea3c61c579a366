import sys

# Long strings are built from parts: repeated += on a str may copy the whole
# string at every step.
n = int(sys.argv[1])
parts = []
k = 0
while k < n:
    parts.append("ab")
    k += 1
print(len("".join(parts)))
