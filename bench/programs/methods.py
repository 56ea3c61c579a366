import sys

class Counter:
    def __init__(self):
        self.hits = 0

    def bump(self):
        self.hits = self.hits + 1

n = int(sys.argv[1])
c = Counter()
k = 0
while k < n:
    c.bump()
    k += 1
print(c.hits)
