import csv
with open("rows.csv", newline="") as f:
    rows = list(csv.reader(f))
print(len(rows), rows[0][1])
