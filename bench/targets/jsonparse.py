import json
with open("objects.json") as f:
    items = json.load(f)
print(len(items), items[0]["name"])
