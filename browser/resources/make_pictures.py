#!/usr/bin/env python3
"""Draws the eight 16x16 16-colour folder and volume pictures as XPM files.

Each picture is character art over the standard 16-colour palette; '.' is the background
(teal), which the bottom-left pixel carries so that the browser draws it transparent.
The browser compiles the files in (BrowserPictures.cpp includes them).
Run from this folder: ./make_pictures.py
"""

PALETTE = {
    '.': '#008080',  # background, transparent when drawn
    'k': '#000000', 'r': '#800000', 'g': '#008000', 'y': '#808000', 'b': '#000080',
    'm': '#800080', 's': '#C0C0C0', 'd': '#808080', 'R': '#FF0000', 'G': '#00FF00',
    'Y': '#FFFF00', 'B': '#0000FF', 'C': '#00FFFF', 'w': '#FFFFFF',
}

PICTURES = {
    'closedfolder_95': [
        "................",
        "................",
        "..ddddd.........",
        ".dYwYwYd........",
        "dddddddddddddd..",
        "dwYwYwYwYwYwYdk.",
        "dYwYwYwYwYwYwdk.",
        "dwYwYwYwYwYwYdk.",
        "dYwYwYwYwYwYwdk.",
        "dwYwYwYwYwYwYdk.",
        "dYwYwYwYwYwYwdk.",
        "dwYwYwYwYwYwYdk.",
        "ddddddddddddddk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    'openfolder_95': [
        "................",
        "................",
        "..ddddd.........",
        ".dYwYwYd........",
        "dddddddddddd....",
        "dwYwYwYwYwYd....",
        "dYwYdddddddddddd",
        "dwYdYwYwYwYwYwdk",
        "dYdwYwYwYwYwYdk.",
        "dwdYwYwYwYwYwdk.",
        "ddwYwYwYwYwYdk..",
        "ddYwYwYwYwYwdk..",
        "ddddddddddddk...",
        ".kkkkkkkkkkk....",
        "................",
        "................",
    ],
    'currentfolder_95': [
        "................",
        "................",
        "..ddddd.........",
        ".dYYYYYd........",
        "dddddddddddd....",
        "dYYYYYYYYYYd....",
        "dYYYdddddddddddd",
        "dYYdwwwwwwwwwwdk",
        "dYdwwwwwwwwwwdk.",
        "dYdwwwwwwwwwwdk.",
        "ddwwwwwwwwwwdk..",
        "ddwwwwwwwwwwdk..",
        "ddddddddddddk...",
        ".kkkkkkkkkkk....",
        "................",
        "................",
    ],
    'floppy_95': [
        "................",
        ".kkkkkkkkkkkkk..",
        ".kbbwwwwwwwbbk..",
        ".kbbwwwwwwwbbk..",
        ".kbbwdddddwbbk..",
        ".kbbwwwwwwwbbk..",
        ".kbbwdddddwbbk..",
        ".kbbbbbbbbbbbk..",
        ".kbbbbbbbbbbbk..",
        ".kbbssssssbbbk..",
        ".kbbsbbsssbbbk..",
        ".kbbsbbsssbbbk..",
        ".kbbsbbsssbbbk..",
        "..kkkkkkkkkkkk..",
        "................",
        "................",
    ],
    'fixed_95': [
        "................",
        "................",
        "................",
        "................",
        "................",
        "..wwwwwwwwwwwww.",
        ".wsssssssssssssk",
        ".wsssssssssssssk",
        ".wsssssssssssssk",
        ".wssssssssssGsdk",
        ".wdddddddddddddk",
        "..kkkkkkkkkkkkk.",
        "................",
        "................",
        "................",
        "................",
    ],
    'network_95': [
        "................",
        "................",
        "..wwwwwwwwwwwww.",
        ".wsssssssssssssk",
        ".wsssssssssssssk",
        ".wsssssssssssGsk",
        ".wdddddddddddddk",
        "..kkkkkkkkkkkkk.",
        ".......kk.......",
        ".......kk.......",
        "...kkkkkkkkkk...",
        "...k........k...",
        "..bbb......bbb..",
        "..bbb......bbb..",
        "................",
        "................",
    ],
    'cdrom_95': [
        "................",
        ".....ssssss.....",
        "...ssCCsswwss...",
        "..sCCCsswwwwss..",
        "..sCCCsswwwwss..",
        ".sCCCCsswwwwwss.",
        ".sCCCCskkswwwss.",
        ".sssssk..kssssd.",
        ".swwwwk..kmmmsd.",
        ".swwwwskksmmmsd.",
        "..swwwssssmmsd..",
        "..swwwssssmmsd..",
        "...sswsssssdd...",
        ".....dddddd.....",
        "................",
        "................",
    ],
    'ram_95': [
        "................",
        "................",
        "................",
        "..s.s.s.s.s.s...",
        "..s.s.s.s.s.s...",
        ".kkkkkkkkkkkkkk.",
        ".kgggggggggggdk.",
        ".kgkkkgkkkgkkdk.",
        ".kgkkkgkkkgkkdk.",
        ".kgggggggggggdk.",
        ".kkkkkkkkkkkkkk.",
        "..s.s.s.s.s.s...",
        "..s.s.s.s.s.s...",
        "................",
        "................",
        "................",
    ],
}


def xpm(name, rows):
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), name
    assert rows[15][0] == '.', name  # the transparent corner
    used = sorted({c for r in rows for c in r})
    lines = ['/* XPM */', 'static const char* %s[] = {' % name,
             '"16 16 %d 1",' % len(used)]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s"%s' % (r, ',' if i < 15 else '') for i, r in enumerate(rows)]
    lines.append('};')
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    for name, rows in PICTURES.items():
        with open(name.upper() + '.xpm', 'w') as f:
            f.write(xpm(name, rows))
