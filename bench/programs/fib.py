import sys

def fib(k):
    if k < 2:
        return k
    return fib(k - 2) + fib(k - 1)

print(fib(int(sys.argv[1])))
