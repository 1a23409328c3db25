"""Reading the figures the manual states, and their sources: the numbers in a piece of text, a
stated figure against its source rounded to the digits written, the generator's tables and the
renderer's settings. Shared by check_manual.py and program_figures.py."""
import csv
import re
import subprocess

import numpy as np

KNOB_NAMES = {"INPUT": "dbInput", "SHAPE": "dbShape", "ATTACK": "dbAttack", "RELEASE": "dbRelease", "OUTPUT": "dbOutput"}
NUMBER = r"[+\-\u2212]?\d+(?:\.\d+)?"


def numbers_in(text):
    """The numbers written in a piece of the manual, each with its count of decimals."""
    found = re.findall(NUMBER, text.replace("\u2212", "-"))
    return [(float(n), len(n.split(".")[1]) if "." in n else 0) for n in found]


def same_numbers(text, expected):
    """None when `text` writes exactly the `expected` values, each rounded to the digits written."""
    written = numbers_in(text)
    if len(written) != len(expected) or any(round(e, d) != w for (w, d), e in zip(written, expected)):
        return f"says '{text}', the program gives {', '.join(f'{e:g}' for e in expected) or 'no number'}"
    return None


def read_table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], np.array([[float(v) for v in row] for row in rows[1:]])


def show_settings(renderer, *settings):
    """What the renderer says a render would use: {id: (0..1 value, value in its unit or text)}."""
    listing = subprocess.run([renderer, "--show-settings", *settings], check=True, capture_output=True, text=True).stdout
    values = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            unit = float(parts[2]) if re.fullmatch(NUMBER, parts[2]) else parts[2]
            values[parts[0]] = (float(parts[1]), unit)
    return values
