# Reads an XWD screenshot from standard input and prints its size, then
# "x,y r,g,b" for each "x,y" argument.
import struct, sys

data = sys.stdin.buffer.read()
header = struct.unpack(">25I", data[:100])
header_size, version, image_format = header[0:3]
width, height = header[4:6]
byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
masks = header[14:17]
colour_count = header[19]
if version != 7 or image_format != 2 or bits_per_pixel not in (24, 32):
    sys.exit("unsupported XWD image: %r" % (header,))
image = data[header_size + 12 * colour_count:]
step = bits_per_pixel // 8

def component(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)

print(width, height)
for point in sys.argv[1:]:
    x, y = map(int, point.split(","))
    at = y * bytes_per_line + x * step
    value = int.from_bytes(image[at:at + step], "little" if byte_order == 0 else "big")
    print("%d,%d %s" % (x, y, ",".join(str(component(value, m)) for m in masks)))
