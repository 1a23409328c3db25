#!/usr/bin/python3
"""Fails when a committed picture of the user's manual no longer shows what the code makes, or
when a figure the manual states no longer holds for the program.

Run:  python3 tests/manual/check_manual.py RENDERER [IMAGES_FOLDER]
      (IMAGES_FOLDER defaults to docs/manual/images)

Regenerates every picture into a temporary folder with tools/manual/generate_manual.py and
compares it with the committed one: the measured data (NAME.csv) within a tolerance of the
level resolution a reader can see, the pictures pixel by pixel after a small blur. The
thresholds let a new FreeType or matplotlib move a glyph's edge; a different sound or panel
moves far more than that, and the data decides for the plots in any case.

The figures the manual states are read back from its text and compared with their one source:
the table of tone gains and the default curve's ceiling with the generator's fresh measurements,
the table of controls with the renderer (--show-settings, which converts the values) and the
editor's source (the double-click values and the number displays' formula), and each of the five
programs' settings line and the figures on its curve and level step (program_figures.py), the peaks
program Default leaves and how far the lossy encoders move a target's loudness with the generator's
measurements of pink noise. A stated figure must equal its source rounded to the digits the manual
writes. Every settings example (ID=VALUE) in the manual, the renderer's manual page, its --help and
its reference is one the renderer takes, written in its unit unless the text beside it says 0..1.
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

import program_figures  # noqa: E402
from stated_figures import KNOB_NAMES, numbers_in, read_table, same_numbers, show_settings  # noqa: E402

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
PANEL_LAYOUT = os.path.join(HERE, "..", "..", "src", "editor", "PanelLayout.h")
MAN_PAGE = os.path.join(HERE, "..", "..", "packaging", "vantorel-render.1")
REFERENCE = os.path.join(HERE, "..", "..", "docs", "renderer.md")
# A settings example: a parameter's name, "=", its value.
SETTING = re.compile(r"\b(db[A-Z][A-Za-z]*(?:_\d\d)?)=([^\s`'\\)(,;]+)")
# What tells the reader that a plain number is a control's 0..1 position, not a level or a time.
SAYS_ZERO_TO_ONE = re.compile(r"(?<![\d.])0(?:\.\.|\u2013| to )1(?![\d.])")


def tables(manual, first_heading):
    """The rows (lists of cells) of each Markdown table whose header starts with first_heading."""
    found, rows = [], None
    for line in manual.splitlines() + [""]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells and rows is None and cells[0] == first_heading:
            rows = [cells]
        elif cells and rows is not None:
            if not set(line) <= set("|-: "):
                rows.append(cells)
        elif rows is not None:
            found.append(rows)
            rows = None
    return found


def check_tones(manual, fresh_dir):
    """The table of tone gains against the generator's measurements."""
    _, gains = read_table(os.path.join(fresh_dir, "tones.csv"))
    with open(os.path.join(fresh_dir, "tones.csv"), newline="") as f:
        columns = next(csv.reader(f))[1:]
    steady_header, steady = read_table(os.path.join(fresh_dir, "tones-steady.csv"))
    found = tables(manual, "Program, peak level")
    if len(found) != 1:
        return [f"manual.md: {len(found)} tables of tone gains, not one"]
    header, *rows = found[0]
    problems = []
    frequencies = [float(re.match(r"(\d+) Hz", h).group(1)) for h in header[2:]]
    for row in rows:
        program, level = re.match(r"(\w+), (.*) dBFS", row[0]).groups()
        level = numbers_in(level)[0][0]
        column = f"{program} {level:g} dBFS"
        if column not in columns or program not in steady_header:
            problems.append(f"tone table: {row[0]} is not measured by the generator")
            continue
        expected = [steady[steady[:, 0] == level, steady_header.index(program)][0]]
        expected += [gains[gains[:, 0] == f, 1 + columns.index(column)][0] for f in frequencies]
        for cell, value, name in zip(row[1:], expected, header[1:]):
            problem = same_numbers(cell, [value])
            if problem:
                problems.append(f"tone table, {row[0]}, {name}: {problem}")
    return problems


def check_default_ceiling(manual, fresh_dir):
    """The default curve's output above -3 dB input, as the curves section states it."""
    pattern = r"above \u22123 dB input the output stays between (\S+) and (\S+) dBFS"
    said = re.search(pattern, manual.replace("\n  ", " ").replace("\n", " "))
    if not said:
        return ["manual.md no longer states the default curve's output above -3 dB input; change this check with it"]
    _, curve = read_table(os.path.join(fresh_dir, "curves.csv"))
    above = curve[curve[:, 0] > -3.0, 1]
    problem = same_numbers(f"{said.group(1)} {said.group(2)}", [above.min(), above.max()])
    return [f"default curve above -3 dB: {problem}"] if problem else []


def check_step_responses(manual, fresh_dir):
    """The gains the SHAPE, ATTACK and RELEASE sections state, against the tone-step measurements:
    the tone steps up at 0 ms and back down at 1000 ms."""
    flat = re.sub(r"\s+", " ", manual)

    def gains(name):
        header, data = read_table(os.path.join(fresh_dir, name + ".csv"))
        t = data[:, 0]
        up, down, settled = (t >= 0) & (t < 1000), t >= 1000, (t >= 990) & (t < 1000)
        return {label: (data[up, i].min(), data[settled, i].mean(), data[down, i].max(), data[-1, i]) for i, label in enumerate(header) if i > 0}

    said = {
        "shape": re.search(r"the gain dips to (\S+) dB at 15 ms, (\S+) dB at 50 ms and (\S+) dB at 85 ms before settling at (\S+) dB; "
                           r"after the step down the gain returns to (\S+) dB", flat),
        "attack": re.search(r"to about (\S+) dB at 80 ms, against (\S+) dB settled", flat),
        "release": re.search(r"the gain reaches (\S+) dB at 15 ms, (\S+) dB at 100 ms and (\S+) dB at 300 ms", flat),
    }
    missing = [name for name, match in said.items() if not match]
    if missing:
        return [f"manual.md no longer states the {', '.join(missing)} step figures this check reads; change the check with it"]
    shape, attack, release = gains("shape"), gains("attack"), gains("release")
    expected = {
        "shape": [shape["SHAPE 15 ms"][0], shape["SHAPE 50 ms"][0], shape["SHAPE 85 ms"][0], shape["SHAPE 50 ms"][1], shape["SHAPE 50 ms"][3]],
        "attack": [attack["ATTACK 80 ms"][2], attack["ATTACK 80 ms"][3]],
        "release": [release["RELEASE 15 ms"][0], release["RELEASE 100 ms"][0], release["RELEASE 300 ms"][0]],
    }
    problems = []
    for name, match in said.items():
        problem = same_numbers(" ".join(match.groups()), expected[name])
        if problem:
            problems.append(f"{name.upper()} step: {problem}")
    return problems


def panel_sources():
    """From the editor's source: each knob's double-click value (0..1) and its display's formula."""
    source = open(PANEL_LAYOUT, encoding="utf-8").read()
    double_click = {k: float(v) for k, v in re.findall(r'\{"(\w+)", ([\d.]+), \d+\}', source)}
    order = list(double_click)
    body = source[source.index("displayValueFor") :]
    body = body[: body.index("\n}")]
    formulas, pending = {}, []
    for token in re.findall(r"case (\d+):|(default):|return ([\d.]+) \* v ([+-]) ([\d.]+);|return ([\d.]+) \* v;", body):
        case, default, scale, sign, offset, plain_scale = token
        if case or default:
            pending.append(int(case) if case else None)
            continue
        formula = (float(scale), float(offset) * (1 if sign == "+" else -1)) if scale else (float(plain_scale), 0.0)
        for k in pending:
            formulas[k] = formula
        pending = []
    display = {}
    for k, parameter in enumerate(order):
        scale, offset = formulas.get(k, formulas[None])
        display[parameter] = lambda v, scale=scale, offset=offset: round(scale * v + offset, 1)
    return double_click, display


def check_controls(manual, renderer):
    """The table of controls against the renderer and the editor's source."""
    found = tables(manual, "Control")
    if len(found) != 1:
        return [f"manual.md: {len(found)} tables of controls, not one"]
    header, *rows = found[0]
    double_click, display = panel_sources()
    defaults = show_settings(renderer)
    lowest = {k: v[1] for k, v in show_settings(renderer, *[a for k in defaults for a in ("--set", f"{k}=0")]).items()}
    highest = {k: v[1] for k, v in show_settings(renderer, *[a for k in defaults for a in ("--set", f"{k}=1")]).items()}
    problems = []
    for row in rows:
        name, cells = row[0], dict(zip(header[1:], row[1:]))
        parameter = KNOB_NAMES.get(name)
        # Every --set example is one the renderer takes.
        for example in re.findall(r"`(\w+=[^`]+)`", cells["The renderer's `--set`"]):
            if subprocess.run([renderer, "--show-settings", "--set", example], capture_output=True).returncode != 0:
                problems.append(f"controls table, {name}: the renderer refuses --set {example}")
        if parameter:
            expected = {
                "Range": [lowest[parameter], highest[parameter]],
                "The panel shows": [display[parameter](0.0), display[parameter](1.0)],
                "Double-click": [
                    show_settings(renderer, "--set", f"{parameter}={double_click[parameter]}")[parameter][1],
                    display[parameter](double_click[parameter]),
                ],
                "Program Default": [defaults[parameter][1], display[parameter](defaults[parameter][0])],
            }
        elif name.startswith("Pins"):
            pins = [f"dbPin_{k:02d}" for k in range(1, 11)]
            expected = {"Range": [lowest[pins[0]], highest[pins[0]]], "Program Default": [defaults[p][1] for p in pins]}
        elif name.startswith("Power"):
            if cells["Program Default"] != defaults["dbEnable"][1]:
                problems.append(f"controls table, {name}: Program Default says '{cells['Program Default']}', the program gives {defaults['dbEnable'][1]}")
            continue
        else:
            problems.append(f"controls table: '{name}' is not a control this check knows")
            continue
        for column, values in expected.items():
            problem = same_numbers(cells[column], values)
            if problem:
                problems.append(f"controls table, {name}, {column}: {problem}")
    return problems


def flat(manual):
    return re.sub(r"\s+", " ", manual)


def check_default_peaks(manual, fresh_dir):
    """Program Default on pink noise: the sample peak and the true peak the manual states."""
    said = re.search(r"Pink noise at (\S+) dBFS RMS comes out of Default with its sample peak at (\S+) dBFS and its true peak at (\S+) dBTP", flat(manual))
    if not said:
        return ["manual.md no longer states the peaks Default leaves on pink noise; change this check with it"]
    _, peaks = read_table(os.path.join(fresh_dir, "default-peaks.csv"))
    rms, _, _, sample_peak, true_peak = peaks[0]
    problem = same_numbers(" ".join(said.groups()), [rms, sample_peak, true_peak])
    return [f"Default's peaks on pink noise: {problem}"] if problem else []


def check_lossy_shifts(manual, fresh_dir, renderer):
    """How far the encoders move the loudness a target set, as the loudness targets section states it,
    at the default quality --help names (the one the generator leaves alone)."""
    said = re.search(r"On pink noise brought to (\S+) LUFS, at the default quality (\d+), the renderer's meter reads the encoded "
                     r"files (\S+) LU \(Vorbis\), (\S+) LU \(Opus\) and (\S+) LU \(MP3\) away from the target", flat(manual))
    if not said:
        return ["manual.md no longer states how far the lossy encoders move the loudness; change this check with it"]
    _, shifts = read_table(os.path.join(fresh_dir, "lossy-loudness.csv"))
    help_text = subprocess.run([renderer, "--help"], check=True, capture_output=True, text=True).stdout
    default = re.search(r"--quality Q .*?default (\d+)", help_text, re.S)
    if not default:
        return ["--help no longer names the default --quality; change this check with it"]
    problem = same_numbers(" ".join(said.groups()), [shifts[0][0], float(default.group(1)), *shifts[0][1:]])
    return [f"lossy outputs' loudness: {problem}"] if problem else []


def settings_examples(text):
    """Each settings example in a text (ID=VALUE), with the line it stands on and the two before it."""
    lines = text.splitlines()
    for k, line in enumerate(lines):
        for parameter, value in SETTING.findall(line):
            yield parameter, value, " ".join(lines[max(0, k - 2) : k + 1])


def check_settings_examples(manual, renderer):
    """Every settings example in the manual, the manual page, --help and the reference is one the
    renderer takes; a plain number, which the renderer takes as the control's 0..1 position, stands
    only where the text says that it is one. Everywhere else an example is written in its unit."""
    help_text = subprocess.run([renderer, "--help"], check=True, capture_output=True, text=True).stdout
    texts = {
        "manual.md": manual,
        "the manual page": open(MAN_PAGE, encoding="utf-8").read().replace("\\-", "-"),
        "--help": help_text,
        "docs/renderer.md": open(REFERENCE, encoding="utf-8").read(),
    }
    problems = []
    for where, text in texts.items():
        examples = list(settings_examples(text))
        if not examples:
            problems.append(f"{where} has no settings example (ID=VALUE) any more; change this check with it")
        for parameter, value, context in examples:
            run = subprocess.run([renderer, "--show-settings", "--set", f"{parameter}={value}"], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"{where}: the renderer refuses --set {parameter}={value}: {run.stderr.strip()}")
            elif re.fullmatch(r"[+-]?\d+(\.\d+)?", value) and not SAYS_ZERO_TO_ONE.search(context):
                problems.append(f"{where}: {parameter}={value} is a 0..1 position a reader takes for a value in its unit; "
                                f"write it in its unit (the renderer prints it: --show-settings --set {parameter}={value}), "
                                f"or say beside it that it is 0..1")
    return problems


def check_program_letter_case(manual, renderer):
    """The troubleshooting's word on the programs' names: the example it gives is that program."""
    said = re.search(r"in any letter case \(`(\w+)` is (\w+)\)", flat(manual))
    if not said:
        return ["manual.md no longer says that program names are taken in any letter case; change this check with it"]
    written, program = said.groups()
    try:
        same = show_settings(renderer, "--program", written) == show_settings(renderer, "--program", program)
    except subprocess.CalledProcessError:
        return [f"troubleshooting: the renderer refuses --program {written}"]
    return [] if same else [f"troubleshooting: --program {written} does not give program {program}"]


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
        text = open(manual, encoding="utf-8").read()
        shown = set(re.findall(r"\]\(images/([^)]+)\)", text))
        pictures = {n for n in made if n.endswith(".png")} - NOT_SHOWN
        problems += [f"{n}: made but not shown in manual.md" for n in sorted(pictures - shown)]
        problems += [f"{n}: shown in manual.md but not made" for n in sorted(shown - pictures)]
        # The figures the manual states, against what the program does now.
        stated = check_tones(text, fresh_dir) + check_default_ceiling(text, fresh_dir) + check_step_responses(text, fresh_dir)
        stated += check_controls(text, sys.argv[1]) + program_figures.check_programs(text, fresh_dir, sys.argv[1])
        stated += check_default_peaks(text, fresh_dir) + check_lossy_shifts(text, fresh_dir, sys.argv[1])
        stated += check_settings_examples(text, sys.argv[1]) + check_program_letter_case(text, sys.argv[1])
    for problem in problems:
        print(f"OUT OF DATE: {problem}")
    for problem in stated:
        print(f"NOT SO: {problem}")
    if problems:
        print(f"The manual's pictures no longer match the code. Regenerate them ({REGENERATE}), look at them, commit.")
    if stated:
        print("The manual states figures the program no longer gives: correct them in docs/manual/manual.md.")
    if problems or stated:
        return 1
    print(f"manual: all {len(made)} pictures and data files match what the code makes, and the figures it states hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
