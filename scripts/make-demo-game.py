#!/usr/bin/env python3
"""Writes a demo game folder laid out like a real install: data/db tables, ui pictures, sound
effects, background music, a map, and a few loose files. Deterministic: the same folder every
time (a fixed seed), a few hundred files and some tens of MB."""
import os
import random
import sys
import zlib


def noise(rng, size):
    return bytes(rng.getrandbits(8) for _ in range(size)) if size < 4096 else rng.randbytes(size)


def table(rng, rows):
    lines = [f"{i}\titem_{i}\t{rng.randint(1, 999)}\t{rng.choice(['sword', 'shield', 'potion', 'scroll'])}"
             for i in range(rows)]
    return ("\r\n".join(lines) + "\r\n").encode()


def picture(rng, size):
    # Half noise, half flat colour: compresses like a real texture.
    head = noise(rng, size // 2)
    return head + bytes([rng.randrange(256)]) * (size - len(head))


def write(root, relative, data):
    path = os.path.join(root, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(root):
    rng = random.Random(20261215)
    files = {}
    for i in range(120):
        files[f"data/db/table_{i:03d}.tbl"] = table(rng, rng.randint(50, 1500))
    for i in range(150):
        files[f"ui/icons/icon_{i:03d}.tga"] = picture(rng, rng.randint(4_000, 60_000))
    for i in range(8):
        files[f"ui/Frame_{i}.DDS"] = picture(rng, 400_000)
    for i in range(60):
        files[f"sound/sfx_{i:03d}.wav"] = noise(rng, rng.randint(10_000, 120_000))
    for i in range(6):
        files[f"bgm/theme_{i}.ogg"] = noise(rng, 2_500_000)
    files["map/map.nif"] = picture(rng, 3_000_000)
    files["shaders/readme.txt"] = b"Shaders are built on first start.\r\n"
    files["Game.bin"] = noise(rng, 1_500_000)
    # No client.ini: it holds the player's settings, which the options menu writes.
    for relative, data in files.items():
        write(root, relative, data)
    total = sum(len(d) for d in files.values())
    print(f"demo game: {len(files)} files, {total / 1e6:.1f} MB in {root}")


if __name__ == "__main__":
    main(sys.argv[1])
