"""The figures the manual's section "The five programs" states, read back from its text and
compared with their one source: each program's settings line with the renderer (--show-settings),
the figures on its curve and its level step with the generator's fresh measurements
(program-NAME-curve.csv and program-NAME-step.csv).

A stated figure must equal its source rounded to the digits the manual writes. Where the manual
says "about" or "around", a level may be off by one unit of its last digit and a time by a
quarter: the word tells the reader the figure is a rough one.
"""
import os
import re

import numpy as np

import stated_figures
import generate_manual

STEP_DOWN_MS = generate_manual.STEP_SECONDS * 1000  # the step up is at 0 ms
BAND_EDGES = generate_manual.PIN_INPUT_DB
SETTLED_MS = 10  # "settles at": the mean over the last 10 ms before the next step
SETTLED_DB = 0.05  # half the 0.1 dB the manual writes gains to: nearer than this is settled

PICTURE, TEXT = "picture", "text"
# Each phrase is the manual's own text, with # where it states a figure; the function gives
# those figures from the program's measurements, or, for a phrase without figures, a problem or None.
PHRASES = [
    ("Default", PICTURE, "the static curve runs # dB above unity up to -6 dB input", lambda p: [p.gain_over(-60, -6)]),
    ("Default", PICTURE, "the gain stays at # dB through the step up and down", lambda p: [(p.g.min(), p.g.max())]),
    ("Gate", PICTURE, "unity below -30 dB input", lambda p: p.unity_below(-30)),
    ("Gate", PICTURE, "inputs between -30 and -24 dB held between # and # dBFS", lambda p: p.outputs(-30, -24)),
    ("Gate", PICTURE, "inputs above -24 dB levelled to between # and # dBFS", lambda p: p.outputs(-24, 0)),
    ("Gate", PICTURE, "the gain is # dB before the step", lambda p: [p.settled(0)]),
    ("Gate", PICTURE, "rises to # dB within about # ms of the step up", lambda p: [p.settled(STEP_DOWN_MS), p.settle_time(0)]),
    ("Gate", PICTURE, "returns to about # dB after a short dip", lambda p: [p.settled(p.end)]),
    ("Gate", PICTURE, "after a short dip", lambda p: p.short_dip()),
    ("Gate", TEXT, "Material between -30 and -24 dB is pushed down to between # and # dB", lambda p: p.outputs(-30, -24)),
    ("Gate", TEXT, "material above -24 dB is lifted and levelled to between # and # dB", lambda p: p.outputs(-24, 0)),
    ("Gate", TEXT, "at -24 dB input, the output jumps by about # dB", lambda p: [p.jump_at(-24)]),
    ("Gate", TEXT, "Below -30 dB the level is not changed", lambda p: p.unity_below(-30)),
    ("VocalLeveler", PICTURE, "unity plus # dB up to -30 dB input", lambda p: [p.gain_over(-60, -30)]),
    ("VocalLeveler", PICTURE, "between # and # dBFS for every input above -24 dB", lambda p: p.outputs(-24, 0)),
    ("VocalLeveler", PICTURE, "after the step up the gain dips to # dB around # ms", lambda p: p.extreme(0, min)),
    ("VocalLeveler", PICTURE, "and settles at # dB", lambda p: [p.settled(STEP_DOWN_MS)]),
    ("VocalLeveler", PICTURE, "after the step down it overshoots to # dB and is back at # dB within about # ms",
     lambda p: [p.extreme(STEP_DOWN_MS, max)[0], p.settled(p.end), p.settle_time(STEP_DOWN_MS)]),
    ("VocalLeveler", TEXT, "Everything from -24 dB up comes out between # and # dBFS", lambda p: p.outputs(-24, 0)),
    ("INVERT", PICTURE, "-60 dB in gives # dBFS out", lambda p: [p.output_at(-60)]),
    ("INVERT", PICTURE, "-30 dB in gives # dBFS out", lambda p: [p.output_at(-30)]),
    ("INVERT", PICTURE, "and 0 dB in gives # dBFS out", lambda p: [p.output_at(0)]),
    ("INVERT", PICTURE, "after the step up the gain falls from # dB to about # dB", lambda p: [p.settled(0), p.settled(STEP_DOWN_MS)]),
    ("INVERT", TEXT, "from -30 dB upwards the output falls by # dB for every 1 dB the input rises", lambda p: [-p.slope(-30, 0)]),
    ("INVERT", TEXT, "Its output reaches about # dBFS around # dB input", lambda p: p.loudest()),
    ("Ducking", PICTURE, "inputs below -30 dB are raised by # dB", lambda p: [p.gain_over(-60, -30)]),
    ("Ducking", PICTURE, "inputs from -30 to -9 dB come out between # and # dBFS", lambda p: p.outputs(-30, -9)),
    ("Ducking", PICTURE, "inputs above -9 dB are pushed down to between # and # dBFS", lambda p: p.outputs(-9, 0)),
    ("Ducking", PICTURE, "the gain falls from # dB to about # dB after the step up", lambda p: [p.settled(0), p.settled(STEP_DOWN_MS)]),
    ("Ducking", PICTURE, "and returns after the step down", lambda p: p.returns()),
    ("Ducking", TEXT, "Everything from -30 to -9 dB is brought up to between # and # dBFS", lambda p: p.outputs(-30, -9)),
    ("Ducking", TEXT, "anything louder than -9 dB is pushed down to between # and # dBFS", lambda p: p.outputs(-9, 0)),
]


class Measured:
    """One program's static curve (input_db, output_db) and its gain around the level step (ms, gain_db)."""

    def __init__(self, fresh_dir, program):
        slug = os.path.join(fresh_dir, f"program-{program.lower()}")
        _, curve = stated_figures.read_table(slug + "-curve.csv")
        _, step = stated_figures.read_table(slug + "-step.csv")
        self.x, self.y = curve[:, 0], curve[:, 1]
        self.t, self.g = step[:, 0], step[:, 1]
        self.end = self.t[-1] + 1

    def span(self, lo, hi):
        """The measured points for inputs from lo to hi. A level exactly on a band's edge falls into
        either band by the last bit of its value, so an edge counts on the side it fell: below when
        the curve climbs into it as it does inside a band (1 dB per dB), above when it jumps."""
        keep = (self.x >= lo) & (self.x <= hi)
        for edge in (lo, hi):
            at = np.flatnonzero(np.isclose(self.x, edge))
            if edge in BAND_EDGES and len(at) and at[0] > 0:
                i = at[0]
                fell_below = abs((self.y[i] - self.y[i - 1]) - (self.x[i] - self.x[i - 1])) < 0.25  # the knee takes ~0.1 dB
                keep[i] = fell_below == (edge == hi)
        return self.x[keep], self.y[keep]

    def outputs(self, lo, hi):
        _, y = self.span(lo, hi)
        return [y.min(), y.max()]

    def gain_over(self, lo, hi):
        # The median: the ceiling's soft knee takes about 0.1 dB off at the top of every band.
        x, y = self.span(lo, hi)
        return np.median(y - x)

    def unity_below(self, level):
        gain = self.gain_over(self.x[0], level)
        return None if abs(gain) < SETTLED_DB else f"below {level:g} dB input the gain is {gain:.2f} dB, not unity"

    def output_at(self, level):
        return self.y[np.isclose(self.x, level)][0]

    def jump_at(self, edge):
        """The step in output between the bands either side of an edge, without the 1 dB per dB
        the curve climbs between two measured points inside a band."""
        xb, yb = self.span(self.x[0], edge)
        xa, ya = self.span(edge, self.x[-1])
        return ya[0] - yb[-1] - (xa[0] - xb[-1])

    def slope(self, lo, hi):
        return np.polyfit(*self.span(lo, hi), 1)[0]

    def loudest(self):
        i = np.argmax(self.y)
        return [self.y[i], self.x[i]]

    def phase(self, at):
        """The samples from one step to the next: the level is high from 0 ms, low again from the step down."""
        return (self.t >= at) & (self.t < (STEP_DOWN_MS if at < STEP_DOWN_MS else self.end))

    def settled(self, end):
        """The gain the step response settles at before `end` (the next step, or the record's end)."""
        return self.g[(self.t >= end - SETTLED_MS) & (self.t < end)].mean()

    def settle_time(self, at):
        """Milliseconds after the step at `at` from which the gain stays settled until the next step."""
        phase = self.phase(at)
        t, g = self.t[phase], self.g[phase]
        away = np.abs(g - g[t >= t[-1] + 1 - SETTLED_MS].mean()) > SETTLED_DB
        return t[away].max() + 1 - at if away.any() else 0.0

    def extreme(self, at, which):
        """The lowest or highest gain after the step at `at`, and when (ms after the step)."""
        phase = self.phase(at)
        i = np.flatnonzero(phase)[np.argmin(self.g[phase]) if which is min else np.argmax(self.g[phase])]
        return [self.g[i], self.t[i] - at]

    def short_dip(self):
        low, when = self.extreme(STEP_DOWN_MS, min)
        back = self.settled(self.end)
        # A dip that a reader can see goes at least 0.1 dB under where the gain ends; a short one bottoms within 100 ms.
        if low > back - 0.1 or when > 100:
            return f"after the step down the gain's lowest is {low:.2f} dB at {when:g} ms, ending at {back:.2f} dB: no short dip"
        return None

    def returns(self):
        before, after = self.settled(0), self.settled(self.end)
        # "Returns" gives no figure of its own: back to within the 0.1 dB the manual writes the gain before to.
        if abs(after - before) > 0.1:
            return f"the gain ends at {after:.2f} dB after the step down, not back at {before:.2f} dB"
        return None


def flat(text):
    """Whitespace, minus signs and dashes as the phrases above write them, whatever the line wrapping."""
    return re.sub(r"\s+", " ", text).replace("\u2212", "-").replace("\u2013", "-").strip()


def sections(manual):
    """{program: (its picture's alt text, the text after the picture)} from "# The five programs"."""
    found = re.search(r"^# The five programs$(.*?)(?=^# |\Z)", manual, re.M | re.S)
    parts = re.split(r"^## (\S+)[ \t]*$", found.group(1), flags=re.M) if found else []
    result = {}
    for name, body in zip(parts[1::2], parts[2::2]):
        picture = re.search(rf"!\[(.*?)\]\(images/program-{name.lower()}\.png\)", body, re.S)
        if picture:
            result[name] = (flat(picture.group(1)), flat(body[picture.end() :]))
    return result


def holds(written, value, about, in_ms):
    (figure, digits), = stated_figures.numbers_in(written)
    if not about:
        return round(value, digits) == figure
    return abs(value - figure) <= (abs(figure) / 4 if in_ms else 10.0**-digits)


def check_phrase(program, where, phrase, measure, said, measured):
    """None when the phrase is in the manual and what it states holds, else what is wrong."""
    # Not inside a longer word or number: "0 dB in" must not match the end of "-60 dB in".
    pattern = r"(?<![\w.+-])" + f"({stated_figures.NUMBER})".join(re.escape(p) for p in phrase.split("#"))
    match = re.search(pattern, said)
    if not match:
        return f"manual.md no longer says '{phrase.replace('#', '...')}' in {program}'s {where}; change this check with it"
    result = measure(measured)
    if match.re.groups == 0:
        return f"{program}, {where}: says '{match.group(0)}', but {result}" if result else None
    wrong = False
    for i, value in enumerate(result, 1):
        before, after = said[: match.start(i)], said[match.end(i) :]
        about = re.search(r"\b(about|around) $", before) is not None
        values = value if isinstance(value, tuple) else (value,)
        wrong |= not all(holds(match.group(i), v, about, after.startswith(" ms")) for v in values)
    if wrong:
        gives = ", ".join("/".join(f"{round(float(v), 3):g}" for v in (r if isinstance(r, tuple) else (r,))) for r in result)
        return f"{program}, {where}: says '{match.group(0)}', the program gives {gives}"
    return None


def stated_pins(sentence):
    """{pin: the levels the settings line gives it, as written}, and whether it says the lower pins rise."""
    pins = {k: [] for k in range(1, 11)}
    for first, last, other, level in re.findall(rf"\b[Pp]ins? (\d+)(?:-(\d+)| and (\d+))?(?: all)? at ({stated_figures.NUMBER}) dB", sentence):
        named = range(int(first), int(last) + 1) if last else [int(first)] + ([int(other)] if other else [])
        for k in named:
            pins[k].append(level)
    for first, last in re.findall(r"\b[Pp]ins (\d+)-(\d+) on the unity line", sentence):
        for k in range(int(first), int(last) + 1):
            pins[k].append(f"{BAND_EDGES[k - 1]:g} (on the unity line)")
    for k, other in re.findall(r"\bpin (\d+) level with pin (\d+)", sentence):
        pins[int(k)] += pins[int(other)]
    if re.search(r"\bpins in reverse order\b", sentence):
        for k in range(1, 11):
            pins[k].append(f"{BAND_EDGES[10 - k]:g} (in reverse order)")
    return {k: said for k, said in pins.items() if said}, re.search(r"\bthe lower pins rising towards them\b", sentence) is not None


def check_settings(program, sentence, settings, renderer):
    """The program's settings line: the ten pins, OUTPUT, and SHAPE, ATTACK and RELEASE where it names them."""
    problems = []
    pins, rising = stated_pins(sentence)
    levels = [settings[f"dbPin_{k:02d}"][1] for k in range(1, 11)]
    lowest_stated = min(pins, default=11)
    if rising and not all(a < b for a, b in zip(levels[: lowest_stated - 1], levels[1:lowest_stated])):
        problems.append(f"{program}, settings: says the lower pins rise towards pin {lowest_stated}, the program has them at {levels[:lowest_stated]}")
    for k in range(1, 11):
        if k in pins:
            for said in pins[k]:
                problem = stated_figures.same_numbers(said, [levels[k - 1]])
                if problem:
                    problems.append(f"{program}, settings, pin {k}: {problem}")
        elif not (rising and k < lowest_stated):
            problems.append(f"{program}, settings: manual.md states no level for pin {k}; change this check with it")
    for knob, unit in (("OUTPUT", "dB"), ("SHAPE", "ms"), ("ATTACK", "ms"), ("RELEASE", "ms")):
        parameter = stated_figures.KNOB_NAMES[knob]
        value = settings[parameter][1]
        figure = re.search(rf"\b{knob} ({stated_figures.NUMBER}) {unit}\b", sentence)
        end = re.search(rf"\b{knob} at its (shortest|longest)\b", sentence)
        if figure:
            problem = stated_figures.same_numbers(figure.group(0), [value])
            if problem:
                problems.append(f"{program}, settings, {knob}: {problem}")
        elif end:
            # Which end of the knob is the shortest time differs from knob to knob: ask the renderer.
            ends = [stated_figures.show_settings(renderer, "--set", f"{parameter}={v}")[parameter][1] for v in (0, 1)]
            if value != (min(ends) if end.group(1) == "shortest" else max(ends)):
                problems.append(f"{program}, settings, {knob}: says '{end.group(0)}', the program gives {value:g} {unit}")
        elif knob in sentence or knob == "OUTPUT":
            problems.append(f"{program}, settings: manual.md no longer states {knob} in a way this check reads; change the check with it")
    return problems


def check_programs(manual, fresh_dir, renderer):
    """Every program's settings line and the figures its picture and text state."""
    found = sections(manual)
    problems = [f"manual.md: no section with the picture of program {p} under '# The five programs'" for p in generate_manual.PROGRAMS if p not in found]
    for program, (alt, text) in found.items():
        if program not in generate_manual.PROGRAMS:
            problems.append(f"manual.md describes a program {program} the generator does not measure")
            continue
        settings = stated_figures.show_settings(renderer, "--program", program)
        problems += check_settings(program, re.split(r"\.(?= |$)", text)[0], settings, renderer)
        measured = Measured(fresh_dir, program)
        for name, where, phrase, measure in PHRASES:
            if name == program:
                problem = check_phrase(program, where, phrase, measure, alt if where == PICTURE else text, measured)
                if problem:
                    problems.append(problem)
    return problems
