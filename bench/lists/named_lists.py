#!/usr/bin/env python3
"""Lists of `名称,住所` as people keep them, made from Japan Post's business-address file
(jigyosyo.zip: the offices' names as written there), converted by kirimo-cli; counts where the
codes went: into the name field, into the address, or nowhere.

    python3 bench/lists/named_lists.py [--zip ../shared/data/jigyosyo.zip] [--cli build/app/kirimo-cli]
                                       [--dictionary build/app] [--lines 20000] [--out build/lists]

The dictionary must be the full one (kirimo-cli build-dictionary ../shared/data/ken_all.zip --index).
"""
import argparse
import csv
import io
import os
import subprocess
import zipfile


def quoted(field):
    return '"' + field.replace('"', '""') + '"' if (',' in field or '"' in field) else field


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser()
    p.add_argument('--zip', default=os.path.join(root, '..', 'shared', 'data', 'jigyosyo.zip'))
    p.add_argument('--cli', default=os.path.join(root, 'build', 'app', 'kirimo-cli'))
    p.add_argument('--dictionary', default=os.path.join(root, 'build', 'app'))
    p.add_argument('--lines', type=int, default=20000)
    p.add_argument('--out', default=os.path.join(root, 'build', 'lists'))
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with zipfile.ZipFile(a.zip) as z:
        member = next(n for n in z.namelist() if n.upper().endswith('.CSV'))
        rows = list(csv.reader(io.TextIOWrapper(z.open(member), encoding='cp932', newline='')))[:a.lines]
    # JIS code, name in kana, name, prefecture, municipality, town, block and building, code, ...
    lists = {
        'named.csv': [quoted(r[2]) + ',' + quoted(r[3] + r[4] + r[5] + r[6]) for r in rows],
        'named_tab.txt': [r[2] + '\t' + r[4] + r[5] + r[6] for r in rows],
    }
    for name, lines in lists.items():
        path = os.path.join(a.out, name)
        with open(path, 'w', encoding='utf-8', newline='') as f:
            f.write('\r\n'.join(lines) + '\r\n')
        for rule in ('first', 'skip'):
            converted = os.path.join(a.out, rule + '.' + name)
            subprocess.run([a.cli, 'convert', path, '-o', converted, '--dictionary', a.dictionary,
                            '--candidates', rule], check=True, stdout=subprocess.DEVNULL)
            out = open(converted, encoding='utf-8', newline='').read().split('\r\n')
            in_name = in_address = none = 0
            for r, line in zip(rows, out):
                opening = 1 if line.startswith('"') else 0
                k = line.find('〒')
                if k < 0:
                    none += 1
                elif k < 2 * opening + len(r[2]):
                    in_name += 1
                else:
                    in_address += 1
            print(f'{name} --candidates {rule}: {len(rows)} lines, code in the name field {in_name}, '
                  f'in the address {in_address}, none {none}')


if __name__ == '__main__':
    main()
