#!/usr/bin/env python3
"""N addresses as an address list has them, drawn at random (a fixed seed: the same list every
time) from Japan Post's business-address file: prefecture, municipality, town and the block
and building as the offices write them. One address a line, UTF-8.

    python3 bench/lists/office_addresses.py JIGYOSYO.ZIP N OUT
"""
import csv
import io
import random
import sys
import zipfile


def main():
    path, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with zipfile.ZipFile(path) as z:
        member = next(n for n in z.namelist() if n.upper().endswith('.CSV'))
        rows = list(csv.reader(io.TextIOWrapper(z.open(member), encoding='cp932', newline='')))
    # JIS code, name in kana, name, prefecture, municipality, town, block and building, code, ...
    addresses = [r[3] + r[4] + r[5] + r[6] for r in rows]
    draw = random.Random(24)
    with open(out, 'w', encoding='utf-8', newline='') as f:
        f.write(''.join(draw.choice(addresses) + '\n' for _ in range(count)))


if __name__ == '__main__':
    main()
