"""Reads PCM and float WAV files (plain or extensible) for the renderer's tests, without the
renderer's own reader: returns channels, rate, bits, float flag and frames of floats in -1..1."""
import struct


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path}: not a WAV file"
    i, fmt, body = 12, None, None
    while i + 8 <= len(data):
        chunk, size = data[i:i + 4], struct.unpack("<I", data[i + 4:i + 8])[0]
        if chunk == b"fmt ":
            fmt = data[i + 8:i + 8 + size]
        elif chunk == b"data":
            body = data[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag == 3:
        values = list(struct.unpack(f"<{len(body) // 4}f", body))
    elif bits == 16:
        values = [v / 32768 for v in struct.unpack(f"<{len(body) // 2}h", body)]
    elif bits == 24:
        values = [int.from_bytes(body[j:j + 3], "little", signed=True) / 8388608 for j in range(0, len(body) - 2, 3)]
    else:
        raise ValueError(f"{path}: {bits}-bit format {tag} not handled")
    frames = [values[j:j + channels] for j in range(0, len(values), channels)]
    return channels, rate, bits, tag == 3, frames
