#!/usr/bin/python3
"""Fails when a committed picture of the user's manual no longer shows what the code makes.

Run:  python3 tests/manual/check_manual.py RENDERER [IMAGES_FOLDER]
      (IMAGES_FOLDER defaults to docs/manual/images)

Regenerates every picture into a temporary folder with tools/manual/generate_manual.py and
compares it with the committed one: the measured data (NAME.csv) within a tolerance of the
level resolution a reader can see, the pictures pixel by pixel after a small blur. The
thresholds let a new FreeType or matplotlib move a glyph's edge; a different sound or panel
moves far more than that, and the data decides for the plots in any case.
"""
import csv
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "manual"))
import generate_manual  # noqa: E402  (re-executes under Debian's python3 when numpy is missing)

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

DEFAULT_IMAGES = generate_manual.DEFAULT_OUT
DATA_TOLERANCE_DB = 0.05
# Pictures, on 0..1 grey values after a 3 x 3 box blur: (largest mean absolute difference, a
# difference that counts as far off, largest share of pixels far off). The bare panel is the
# product's own artwork with no text a font draws: any pixel off by 0.03 is a change of look.
PIXEL_LIMITS = {"panel-editor.png": (0.002, 0.03, 0.0)}
PIXEL_LIMITS_DEFAULT = (0.01, 0.2, 0.02)
# Made for the comparison only: the annotated panel.png is what the manual shows.
NOT_SHOWN = {"panel-editor.png"}
REGENERATE = "python3 tools/manual/generate_manual.py build/tools/vantorel-render"


def read_table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], np.array([[float(v) for v in row] for row in rows[1:]])


def compare_tables(committed, fresh):
    header, old = read_table(committed)
    fresh_header, new = read_table(fresh)
    if header != fresh_header:
        return f"its columns are now {fresh_header}, not {header}"
    if old.shape != new.shape:
        return f"it has {new.shape[0]} rows now, not {old.shape[0]}"
    if not np.array_equal(old[:, 0], new[:, 0]):
        return "its first column (the measuring points) changed"
    diff = np.abs(old[:, 1:] - new[:, 1:])
    worst = np.unravel_index(np.argmax(diff), diff.shape)
    if diff[worst] > DATA_TOLERANCE_DB:
        row, col = worst
        return (
            f"'{header[col + 1]}' at {header[0]} = {old[row, 0]:g} is {new[row, col + 1]:.3f} now, "
            f"{old[row, col + 1]:.3f} committed (limit {DATA_TOLERANCE_DB} dB)"
        )
    return None


def grey_blurred(path):
    image = plt.imread(path)
    if image.ndim == 3:
        alpha = image[:, :, 3:4] if image.shape[2] == 4 else 1.0
        image = (image[:, :, :3] * alpha).mean(axis=2)
    padded = np.pad(image, 1, mode="edge")
    h, w = image.shape
    return sum(padded[dy : dy + h, dx : dx + w] for dy in range(3) for dx in range(3)) / 9.0


def compare_pictures(committed, fresh, limits):
    old, new = grey_blurred(committed), grey_blurred(fresh)
    if old.shape != new.shape:
        return f"it is {new.shape[1]} x {new.shape[0]} pixels now, not {old.shape[1]} x {old.shape[0]}"
    diff = np.abs(old - new)
    mean_limit, far, share_limit = limits
    mean, share = float(diff.mean()), float((diff > far).mean())
    if mean > mean_limit or share > share_limit:
        return (
            f"pixels differ: mean {mean:.4f} (limit {mean_limit}), {100 * share:.2f} % off by more than {far} "
            f"(limit {100 * share_limit:.2f} %)"
        )
    return None


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.split("\n\n")[1])
    committed_dir = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else DEFAULT_IMAGES)
    with tempfile.TemporaryDirectory(prefix="vantorel-manual-check-") as scratch:
        fresh_dir = os.path.join(scratch, "images")
        try:
            made = set(generate_manual.generate(sys.argv[1], fresh_dir))
        except (OSError, subprocess.CalledProcessError) as error:
            print(f"FAIL: the pictures could not be made: {generate_manual.describe_failure(error)}")
            return 1
        committed = {n for n in os.listdir(committed_dir) if n.endswith((".png", ".csv"))}
        problems = [f"{n}: made by the generator but not committed" for n in sorted(made - committed)]
        problems += [f"{n}: committed but no longer made" for n in sorted(committed - made)]
        for name in sorted(made & committed):
            old, new = os.path.join(committed_dir, name), os.path.join(fresh_dir, name)
            if name.endswith(".csv"):
                problem = compare_tables(old, new)
            else:
                problem = compare_pictures(old, new, PIXEL_LIMITS.get(name, PIXEL_LIMITS_DEFAULT))
            if problem:
                problems.append(f"{name}: {problem}")
    # Every picture made is shown by the manual, and everything it shows is made.
    manual = os.path.join(os.path.dirname(committed_dir), "manual.md")
    shown = set(re.findall(r"\]\(images/([^)]+)\)", open(manual, encoding="utf-8").read()))
    pictures = {n for n in made if n.endswith(".png")} - NOT_SHOWN
    problems += [f"{n}: made but not shown in manual.md" for n in sorted(pictures - shown)]
    problems += [f"{n}: shown in manual.md but not made" for n in sorted(shown - pictures)]
    for problem in problems:
        print(f"OUT OF DATE: {problem}")
    if problems:
        print(f"The manual's pictures no longer match the code. Regenerate them ({REGENERATE}), look at them, commit.")
        return 1
    print(f"manual pictures: all {len(made)} files match what the code makes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
