text = open("words.txt").read()
words = text.split(" ")
again = " ".join(words)
print(len(words), int(len(again) == len(text)))
