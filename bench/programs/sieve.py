import sys
n = int(sys.argv[1])
flags = [1] * n
primes = 0
p = 2
while p < n:
    if flags[p] == 1:
        primes += 1
        m = p * p
        while m < n:
            flags[m] = 0
            m += p
    p += 1
print(primes)
