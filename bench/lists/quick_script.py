#!/usr/bin/env python3
"""The quick script a user would write instead of Kirimo: Japan Post's ken_all.zip read into a
dictionary of prefecture + municipality + town, and each line of a list looked up by its longest
prefix in it. The benchmark suite runs it on the same lines as `kirimo-cli lookup` and prints
both, side by side; its output has kirimo-cli's form (LINE<tab>COUNT<tab>CODES).

    python3 bench/lists/quick_script.py KEN_ALL.ZIP LIST.TXT > OUT

No folding of widths or numerals, no reading of the house number, no remarks: what an hour's
work in Python gives.
"""
import csv
import io
import sys
import zipfile


def load(path):
    codes = {}
    with zipfile.ZipFile(path) as z:
        member = next(n for n in z.namelist() if n.upper().endswith('.CSV'))
        with z.open(member) as f:
            for row in csv.reader(io.TextIOWrapper(f, encoding='cp932', newline='')):
                code, pref, city, town = row[2], row[6], row[7], row[8]
                if town == '以下に掲載がない場合':
                    town = ''
                town = town.split('（')[0]
                for key in (pref + city + town, city + town):
                    found = codes.setdefault(key, [])
                    if code not in found:
                        found.append(code)
    return codes


def main():
    codes = load(sys.argv[1])
    longest = max(len(k) for k in codes)
    raw = open(sys.argv[2], 'rb').read()
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        text = raw.decode('cp932', errors='replace')
    out = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        found = []
        for n in range(min(len(line), longest), 0, -1):
            if line[:n] in codes:
                found = codes[line[:n]]
                break
        out.append(f'{number}\t{len(found)}\t{",".join(found)}\n')
    sys.stdout.write(''.join(out))


if __name__ == '__main__':
    main()
