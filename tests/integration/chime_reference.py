"""The new-mail chime, built independently: two notes mixed in single
precision, written as a mono 16-bit WAV image to standard output."""
import math
import struct
import sys
from array import array

RATE, N = 44100, 18522
NOTES = [(880.0, 0.00, 0.16), (1318.5, 0.09, 0.28)]

mix = array('f', [0.0] * N)
for base, start, duration in NOTES:
    first, count = int(start * RATE), int(duration * RATE)
    for i in range(count):
        index = first + i
        if index > N - 1:
            continue
        t = i / RATE
        f = base * (1 + 0.06 * (1 - math.exp(-30 * t)))
        a = math.exp(-11 * t) * min(120 * t, 1.0) * 0.28
        v = a * (math.sin(2 * math.pi * f * t) + 0.25 * math.sin(4 * math.pi * f * t))
        mix[index] = mix[index] + array('f', [v])[0]

samples = [32767 if x >= 1 else int(max(x, -1.0) * 32767) for x in mix]
out = b'RIFF' + struct.pack('<I', 36 + 2 * N) + b'WAVEfmt '
out += struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE * 2, 2, 16)
out += b'data' + struct.pack('<I', 2 * N) + struct.pack('<%dh' % N, *samples)
sys.stdout.buffer.write(out)
