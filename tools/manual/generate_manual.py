#!/usr/bin/python3
"""Makes every picture of the user's manual (docs/manual/) by running the built renderer.

Run:  python3 tools/manual/generate_manual.py RENDERER [OUTPUT_FOLDER]
      (RENDERER is the built vantorel-render; OUTPUT_FOLDER defaults to docs/manual/images)

Nothing here is drawn from assumptions about the sound: the panel is the renderer's picture of
the editor, every curve and time response is measured on audio the renderer has processed.
Each plot is written as PNG with the data it shows beside it (NAME.csv), which is what the
test run compares (tests/manual/check_manual.py). Figures have a fixed size and resolution and
no layout that follows text extents, so another font version moves pixels, not the layout.

Everything is made in a temporary folder beside the output and moved into place file by file
only once all of it has been made, so a failed run leaves the committed pictures as they were;
pictures and data in the output folder that the generator no longer makes are then removed.
"""
import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np
except ImportError:
    # A pyenv or venv python3 earlier in PATH often lacks Debian's packages: retry with the system one.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("generate_manual.py needs matplotlib and numpy: apt-get install python3-matplotlib python3-numpy")

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "docs", "manual", "images"))

RATE = 48000
PROGRAMS = ["Default", "Gate", "VocalLeveler", "INVERT", "Ducking"]
PIN_INPUT_DB = [-30.0 + 3.0 * k for k in range(10)]

# The level step every time response uses: a 1 kHz sine whose peak steps from -25 to -7 dBFS
# and back. Both levels lie in the middle of a pin's band, so the detector's ripple on a sine
# never flips the band it picks.
STEP_LOW_DB, STEP_HIGH_DB = -25.0, -7.0
STEP_SECONDS = 1.0  # each of: settle at the low level, the high level, the low level again

# The control studies start from VocalLeveler, whose flat pins make the pin stage and the
# ceiling stage both work on this step; each varies one control over three settings.
CONTROL_STUDIES = [
    ("shape", "SHAPE", "dbShape", ["15ms", "50ms", "85ms"]),
    ("attack", "ATTACK", "dbAttack", ["1ms", "20ms", "80ms"]),
    ("release", "RELEASE", "dbRelease", ["15ms", "100ms", "300ms"]),
]

# Tones against the steady-level curve: sines of one peak level at frequencies from 50 Hz to
# 10 kHz, each rendered alone by a fresh processor, for the two programs whose curves differ most
# in shape. The levels lie inside a band, away from its edges; the gain is read once every
# smoother has settled, as the output's RMS over the input's in the last quarter second.
TONE_PROGRAMS = ["Default", "Gate"]
TONE_LEVELS_DB = [-20.0, -4.5]
TONE_FREQUENCIES = [50, 70, 100, 150, 200, 300, 440, 600, 800, 997, 1000, 1200, 1500, 2000, 3000, 5000, 7000, 10000]
TONE_SECONDS, TONE_READ_SECONDS = 1.0, 0.25

# A curve a user might draw: unity up to -24 dB, then 1.5 dB out for every 3 dB in (2:1),
# with OUTPUT at 0 dB so the pins read directly on the plot.
DRAWN_PINS = [-30.0, -27.0, -24.0, -22.5, -21.0, -19.5, -18.0, -16.5, -15.0, -13.5]
DRAWN_SETTINGS = ["--set", "dbOutput=0dB"] + [
    arg for k, db in enumerate(DRAWN_PINS) for arg in ("--set", f"dbPin_{k + 1:02d}={db:g}dB")
]

# Pink noise of a steady loudness for the figures the manual states about peaks and encoders: its
# level (RMS), its length, and the seed of its draw, so every run measures the same noise.
PINK_RMS_DB, PINK_SECONDS, PINK_SEED = -12.0, 10.0, 1770
# Where a loudness target meets the lossy encoders: the target and the types, at the renderer's
# default quality.
LOSSY_TARGET_LUFS, LOSSY_TYPES = -16.0, ["ogg", "opus", "mp3"]

# Colours that stay apart for readers with the common colour-vision deficiencies.
COLOURS = ["#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9"]


def write_wav(path, samples):
    """Mono 32-bit float WAV: the renderer reads it without any conversion."""
    data = np.asarray(samples, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """First channel of the renderer's 32-bit float WAV output, as float64."""
    raw = open(path, "rb").read()
    pos, channels = 12, 1
    while pos + 8 <= len(raw):
        chunk, size = raw[pos : pos + 4], struct.unpack("<I", raw[pos + 4 : pos + 8])[0]
        if chunk == b"fmt ":
            tag, channels = struct.unpack("<HH", raw[pos + 8 : pos + 12])
            if tag not in (3, 0xFFFE):
                raise RuntimeError(f"{path}: not a float WAV")
        if chunk == b"data":
            body = np.frombuffer(raw[pos + 8 : pos + 8 + size], dtype="<f4")
            return body.reshape(-1, channels)[:, 0].astype(np.float64)
        pos += 8 + size + (size & 1)
    raise RuntimeError(f"{path}: no audio data")


class Renderer:
    def __init__(self, program, work):
        self.program = program
        self.work = work

    def run(self, *args):
        subprocess.run([self.program, "--quiet", *args], check=True, cwd=self.work)

    def process(self, samples, settings):
        source, result = os.path.join(self.work, "in.wav"), os.path.join(self.work, "out.wav")
        write_wav(source, samples)
        self.run(source, "-o", result, *settings)
        return read_wav(result)


def static_curve(renderer, settings):
    """Output level against input level: steady levels from -60 to 0 dBFS in 0.5 dB steps, each
    held 1.5 s (five times the slowest smoother), read at the last sample of each step. The
    steps rise, so the detector, which follows a rising level at once, starts each from above."""
    hold = int(1.5 * RATE)
    levels = np.arange(-60.0, 0.25, 0.5)
    steady = np.concatenate([np.full(hold, 10 ** (db / 20)) for db in levels])
    out = renderer.process(steady, settings)
    return levels, 20 * np.log10(np.abs(out[hold - 1 :: hold]))


def step_response(renderer, settings):
    """Gain in dB against time around the level step: the output over the input at the samples
    where the sine is above half its peak, one median per millisecond."""
    t = np.arange(int(3 * STEP_SECONDS * RATE)) / RATE
    high = (t >= STEP_SECONDS) & (t < 2 * STEP_SECONDS)
    signal = np.sin(2 * np.pi * 1000 * t) * 10 ** (np.where(high, STEP_HIGH_DB, STEP_LOW_DB) / 20)
    out = renderer.process(signal, settings)
    per_ms = RATE // 1000
    frames = len(signal) // per_ms
    x = signal[: frames * per_ms].reshape(frames, per_ms)
    y = out[: frames * per_ms].reshape(frames, per_ms)
    strong = np.abs(x) > 0.5 * np.abs(x).max(axis=1, keepdims=True)
    gain = np.array([np.median(20 * np.log10(np.abs(y[i][strong[i]] / x[i][strong[i]]))) for i in range(frames)])
    ms = np.arange(frames) - STEP_SECONDS * 1000  # 0 at the step up
    return ms, gain


def pink_noise():
    """PINK_SECONDS of mono pink noise (the spectrum falling 3 dB per octave) at PINK_RMS_DB RMS."""
    frames = int(PINK_SECONDS * RATE)
    spectrum = np.fft.rfft(np.random.default_rng(PINK_SEED).standard_normal(frames))
    frequencies = np.fft.rfftfreq(frames, 1.0 / RATE)
    spectrum[0] = 0.0
    spectrum[1:] /= np.sqrt(frequencies[1:])
    noise = np.fft.irfft(spectrum, frames)
    return noise / np.sqrt(np.mean(noise**2)) * 10 ** (PINK_RMS_DB / 20)


def report_of(renderer, source, output, *settings):
    """The renderer's own report of one render: its meters' figures for the input and the output."""
    report = os.path.join(renderer.work, "report.json")
    renderer.run(source, "-o", output, "--report", report, *settings)
    with open(report) as f:
        return json.load(f)[0]


def default_peaks(renderer):
    """Program Default on the pink noise: the peaks of its output, the samples' and the true peak
    (between the samples), as the renderer's meter reads them on the float output."""
    source = os.path.join(renderer.work, "pink.wav")
    write_wav(source, pink_noise())
    r = report_of(renderer, source, os.path.join(renderer.work, "pink-default.wav"))
    return [r["input_peak_dbfs"], r["input_true_peak_dbtp"], r["output_peak_dbfs"], r["output_true_peak_dbtp"]]


def lossy_shifts(renderer):
    """How far each lossy encoder moves the loudness of the pink noise brought to the target: the
    encoded file's loudness, read back by the renderer's meter, less the loudness set before encoding."""
    source = os.path.join(renderer.work, "pink.wav")
    write_wav(source, pink_noise())
    shifts = []
    for kind in LOSSY_TYPES:
        encoded = os.path.join(renderer.work, f"pink-target.{kind}")
        before = report_of(renderer, source, encoded, "--set", "dbEnable=off", "--target-lufs", f"{LOSSY_TARGET_LUFS:g}")["output_lufs"]
        after = report_of(renderer, encoded, os.path.join(renderer.work, "pink-decoded.wav"), "--set", "dbEnable=off",
                          "--bit-depth", "32f")["input_lufs"]
        shifts.append(after - before)
    return shifts


def tone_gains(renderer, settings, level_db):
    """The gain (dB) each tone of TONE_FREQUENCIES at this peak level gets, after settling. One
    batch render: the renderer gives every input a fresh processor with the same settings."""
    folder = os.path.join(renderer.work, "tones")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "out"))
    t = np.arange(int(TONE_SECONDS * RATE)) / RATE
    names = []
    for f in TONE_FREQUENCIES:
        names.append(os.path.join(folder, f"tone-{f}.wav"))
        write_wav(names[-1], np.sin(2 * np.pi * f * t) * 10 ** (level_db / 20))
    renderer.run(*names, "-o", os.path.join(folder, "out"), "--no-loudness", *settings)
    read = slice(-int(TONE_READ_SECONDS * RATE), None)
    gains = []
    for name in names:
        x = read_wav(name)[read]
        y = read_wav(os.path.join(folder, "out", os.path.basename(name)))[read]
        gains.append(10 * np.log10(np.mean(y**2) / np.mean(x**2)))
    return gains


def steady_gain(levels, outputs, level_db):
    """The static curve's gain at one input level (a level it was measured at)."""
    return float(outputs[np.flatnonzero(np.isclose(levels, level_db))[0]] - level_db)


def plot_tones(path, tones, steady):
    """tones[program][level]: gains over TONE_FREQUENCIES; steady[program][level]: the curve's."""
    fig = new_figure(9.0, 3.8)
    for p, name in enumerate(TONE_PROGRAMS):
        ax = fig.add_axes([0.07 + 0.49 * p, 0.14, 0.42, 0.66])
        for i, level in enumerate(TONE_LEVELS_DB):
            ax.semilogx(TONE_FREQUENCIES, tones[name][level], "o-", color=COLOURS[i], markersize=3.5,
                        linewidth=1.6, label=f"sines, peak {level:g} dBFS")
            ax.axhline(steady[name][level], color=COLOURS[i], linestyle="--", linewidth=1.2,
                       label=f"steady level {level:g} dBFS (the curve)")
        ax.set_xlim(40, 12500)
        ax.set_xticks([50, 100, 200, 500, 1000, 2000, 5000, 10000])
        ax.set_xticklabels(["50", "100", "200", "500", "1k", "2k", "5k", "10k"])
        gains = [g for level in TONE_LEVELS_DB for g in tones[name][level] + [steady[name][level]]]
        ax.set_ylim(np.floor(min(gains)) - 1, np.ceil(max(gains)) + 1)
        ax.set_xlabel("frequency of the sine (Hz)")
        ax.set_title(f"Program {name}", fontsize=10)
        if p == 0:
            ax.set_ylabel("gain after settling (dB)")
    fig.legend(*ax.get_legend_handles_labels(), loc="upper center", bbox_to_anchor=(0.5, 0.99), ncol=2, frameon=False)
    save(fig, path)


def write_csv(path, header, rows):
    with open(path, "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(header)
        for row in rows:
            out.writerow([f"{v:.3f}" if isinstance(v, float) else v for v in row])


def new_figure(width, height):
    plt.rcParams.update(
        {
            "font.family": "DejaVu Sans",
            "font.size": 10,
            "axes.grid": True,
            "grid.color": "#dddddd",
            "axes.spines.top": False,
            "axes.spines.right": False,
            "svg.hashsalt": "vantorel",
        }
    )
    return plt.figure(figsize=(width, height), dpi=100)


def save(fig, path):
    # No tight bounding box: its size would follow the fonts' metrics.
    fig.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(fig)


def curve_axes(ax):
    ax.set_xlim(-60, 0)
    ax.set_xticks(range(-60, 1, 6))
    ax.set_xlabel("input level (dBFS)")
    ax.set_ylabel("output level (dBFS)")
    ax.plot([-60, 0], [-60, 0], color="#999999", linestyle="--", linewidth=1, label="unity (no change)")


def plot_curves(path, curves, pins_for):
    """curves: [(label, levels, outputs, output_gain_db, pins_db)]; pins are marked on the curve."""
    fig = new_figure(7.2, 5.0)
    ax = fig.add_axes([0.1, 0.11, 0.86, 0.85])
    curve_axes(ax)
    for i, (label, levels, outputs, gain_db, pins) in enumerate(curves):
        ax.plot(levels, outputs, color=COLOURS[i], linewidth=2, label=label)
        if pins_for[i]:
            ax.plot(PIN_INPUT_DB, [p + gain_db for p in pins], "o", color=COLOURS[i], markersize=5)
    ax.set_ylim(-66, 12)
    ax.set_yticks(range(-66, 13, 6))
    ax.legend(loc="upper left", frameon=False)
    save(fig, path)


def plot_response_pair(path, title, series):
    """Step up and step down side by side, each from 50 ms before to 500 ms after."""
    fig = new_figure(8.0, 3.8)
    edges = [("level up by 18 dB at 0 ms", 0.0), ("level down by 18 dB at 0 ms", STEP_SECONDS * 1000)]
    lowest = min(float(np.min(g)) for _, _, g in series)
    highest = max(float(np.max(g)) for _, _, g in series)
    for e, (label, at) in enumerate(edges):
        ax = fig.add_axes([0.08 + 0.48 * e, 0.14, 0.42, 0.62])
        for i, (name, ms, gain) in enumerate(series):
            keep = (ms >= at - 50) & (ms <= at + 500)
            ax.plot(ms[keep] - at, gain[keep], color=COLOURS[i], linewidth=1.8, label=name)
        ax.set_xlim(-50, 500)
        ax.set_ylim(np.floor(lowest) - 1, np.ceil(highest) + 1)
        ax.set_xlabel("time (ms)")
        ax.set_title(label, fontsize=10)
        if e == 0:
            ax.set_ylabel("gain (dB)")
    fig.legend(*ax.get_legend_handles_labels(), loc="upper center", bbox_to_anchor=(0.5, 0.91), ncol=3, frameon=False)
    fig.text(0.08, 0.94, title, fontsize=11, fontweight="bold")
    save(fig, path)


def plot_program(path, name, levels, outputs, gain_db, pins, ms, gain):
    fig = new_figure(9.0, 3.8)
    ax = fig.add_axes([0.07, 0.14, 0.38, 0.74])
    curve_axes(ax)
    ax.plot(levels, outputs, color=COLOURS[0], linewidth=2, label=name)
    ax.plot(PIN_INPUT_DB, [p + gain_db for p in pins], "o", color=COLOURS[0], markersize=4)
    ax.set_ylim(-66, 12)
    ax.set_yticks(range(-66, 13, 12))
    ax.set_title("static curve (dots: the pins)", fontsize=10)
    ax.legend(loc="upper left", frameon=False)
    ax = fig.add_axes([0.56, 0.14, 0.41, 0.74])
    keep = (ms >= -200) & (ms <= 1800)
    ax.plot(ms[keep], gain[keep], color=COLOURS[1], linewidth=1.8)
    ax.axvspan(0, STEP_SECONDS * 1000, color="#f2f2f2", zorder=0)
    ax.set_xlim(-200, 1800)
    ax.set_ylim(np.floor(gain[keep].min()) - 1, np.ceil(gain[keep].max()) + 1)
    ax.set_xlabel("time (ms); shaded: input at -7 dBFS, else -25 dBFS")
    ax.set_ylabel("gain (dB)")
    ax.set_title("gain against time, level step up and down", fontsize=10)
    fig.text(0.07, 0.95, f"Program {name}", fontsize=11, fontweight="bold")
    save(fig, path)


def settings_of(renderer, settings):
    """The pins' output levels (dB) and OUTPUT's gain (dB) a render with these settings uses."""
    listing = subprocess.run(
        [renderer.program, "--show-settings", *settings], check=True, capture_output=True, text=True
    ).stdout
    values = {line.split()[0]: float(line.split()[1]) for line in listing.splitlines() if line.strip()}
    pins = [27 * values[f"dbPin_{k:02d}"] - 30 for k in range(1, 11)]
    return pins, 40 * values["dbOutput"] - 20


# Where each control sits on the 512 x 640 panel, and where its label goes (left or right of it).
PANEL_LABELS = [
    ("power switch (Enable)", (35, 33), "left", 33),
    ("output level scale (dB)", (40, 280), "left", 150),
    ("a lit pin: the signal reaches its band", (86, 417), "left", 330),
    ("input band of each pin (dB)", (60, 456), "left", 420),
    ("five knobs, named below each", (60, 510), "left", 510),
    ("number displays: knob values\nin dB and ms", (60, 588), "left", 600),
    ("update badge (only when\na newer version exists)", (494, 18), "right", 0),
    ("logo: opens the About box", (380, 36), "right", 60),
    ("RESET: pins on a straight line", (257, 105), "right", 120),
    ("pins 1-10: output level\nfor input bands -30 ... -3 dB", (428, 187), "right", 220),
    ("corner grip: window size", (505, 633), "right", 640),
]


def plot_panel(path, editor_png):
    """The renderer's panel at its natural size, one image pixel per figure pixel, labelled."""
    picture = plt.imread(editor_png)
    fig = new_figure(11.0, 7.0)
    ax = fig.add_axes([0.0, 0.0, 1.0, 1.0])
    ax.imshow(picture, extent=(0, 512, 640, 0), interpolation="nearest")
    ax.set_xlim(-300, 800)
    ax.set_ylim(670, -30)
    ax.axis("off")
    for text, (x, y), side, label_y in PANEL_LABELS:
        ax.annotate(
            text,
            xy=(x, y),
            xytext=(-25 if side == "left" else 537, label_y),
            ha="right" if side == "left" else "left",
            va="center",
            fontsize=9,
            arrowprops={"arrowstyle": "-", "color": "#c03000", "linewidth": 1},
            bbox={"boxstyle": "round,pad=0.25", "facecolor": "white", "edgecolor": "#c03000", "linewidth": 0.8},
        )
        ax.plot([x], [y], "o", color="#c03000", markersize=3)
    save(fig, path)


def generate(renderer_path, out_dir):
    renderer_path = os.path.abspath(renderer_path)
    out_dir = os.path.abspath(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    stage = tempfile.mkdtemp(prefix=".images-", dir=os.path.dirname(out_dir))
    work = tempfile.mkdtemp(prefix="vantorel-manual-")
    try:
        r = Renderer(renderer_path, work)
        made = []

        def out(name):
            made.append(name)
            return os.path.join(stage, name)

        # The panel as the renderer draws it after its built-in demo (pins lit by the last block).
        r.run("-o", os.path.join(work, "demo.wav"), "--no-loudness", "--editor-png", out("panel-editor.png"))
        plot_panel(out("panel.png"), os.path.join(stage, "panel-editor.png"))

        # How the pins make the curve: the defaults, and a drawn curve.
        default_pins, default_gain = settings_of(r, [])
        drawn_pins, drawn_gain = settings_of(r, DRAWN_SETTINGS)
        levels, default_out = static_curve(r, [])
        _, drawn_out = static_curve(r, DRAWN_SETTINGS)
        plot_curves(
            out("curves.png"),
            [
                ("default settings (OUTPUT +5.2 dB)", levels, default_out, default_gain, default_pins),
                ("a drawn curve (2:1 above -24 dB, OUTPUT 0 dB)", levels, drawn_out, drawn_gain, drawn_pins),
            ],
            [True, True],
        )
        write_csv(
            out("curves.csv"),
            ["input_db", "default_db", "drawn_db"],
            [(float(a), float(b), float(c)) for a, b, c in zip(levels, default_out, drawn_out)],
        )
        # The renderer's own plot of the drawn curve, as a user gets it from --curve.
        drawn_wav = os.path.join(work, "drawn.wav")
        r.run("-o", drawn_wav, "--no-loudness", "--curve", out("curve-renderer.png"), *DRAWN_SETTINGS)

        for slug, title, parameter, values in CONTROL_STUDIES:
            series = []
            for value in values:
                ms, gain = step_response(r, ["--program", "VocalLeveler", "--set", f"{parameter}={value}"])
                series.append((f"{title} {value.replace('ms', ' ms')}", ms, gain))
            plot_response_pair(out(f"{slug}.png"), f"{title} at three settings (program VocalLeveler)", series)
            shown = [i for i, t in enumerate(series[0][1]) if -50 <= t <= 500 or 950 <= t <= 1500]
            write_csv(
                out(f"{slug}.csv"),
                ["ms"] + [name for name, _, _ in series],
                [(float(series[0][1][i]), *(float(g[i]) for _, _, g in series)) for i in shown],
            )

        steady = {}
        for name in PROGRAMS:
            settings = ["--program", name]
            pins, gain_db = settings_of(r, settings)
            levels, outputs = static_curve(r, settings)
            steady[name] = {level: steady_gain(levels, outputs, level) for level in TONE_LEVELS_DB}
            ms, gain = step_response(r, settings)
            slug = f"program-{name.lower()}"
            plot_program(out(f"{slug}.png"), name, levels, outputs, gain_db, pins, ms, gain)
            write_csv(
                out(f"{slug}-curve.csv"),
                ["input_db", "output_db"],
                [(float(a), float(b)) for a, b in zip(levels, outputs)],
            )
            write_csv(
                out(f"{slug}-step.csv"),
                ["ms", "gain_db"],
                [(float(a), float(b)) for a, b in zip(ms, gain) if -200 <= a <= 1800],
            )

        # The gain tones get, beside the gain the static curve gives the same steady level.
        tones = {name: {level: tone_gains(r, ["--program", name], level) for level in TONE_LEVELS_DB} for name in TONE_PROGRAMS}
        plot_tones(out("tones.png"), tones, steady)
        columns = [(name, level) for name in TONE_PROGRAMS for level in TONE_LEVELS_DB]
        write_csv(
            out("tones.csv"),
            ["frequency_hz"] + [f"{name} {level:g} dBFS" for name, level in columns],
            [(f, *(float(tones[name][level][i]) for name, level in columns)) for i, f in enumerate(TONE_FREQUENCIES)],
        )
        write_csv(
            out("tones-steady.csv"),
            ["level_dbfs"] + TONE_PROGRAMS,
            [(level, *(steady[name][level] for name in TONE_PROGRAMS)) for level in TONE_LEVELS_DB],
        )

        # Figures the manual states without a picture: the peaks program Default leaves on pink
        # noise, and how far each lossy encoder moves the loudness a target set.
        write_csv(
            out("default-peaks.csv"),
            ["rms_dbfs", "input_peak_dbfs", "input_true_peak_dbtp", "output_peak_dbfs", "output_true_peak_dbtp"],
            [(PINK_RMS_DB, *(float(v) for v in default_peaks(r)))],
        )
        write_csv(
            out("lossy-loudness.csv"),
            ["target_lufs"] + [f"{kind}_shift_lu" for kind in LOSSY_TYPES],
            [(LOSSY_TARGET_LUFS, *(float(v) for v in lossy_shifts(r)))],
        )

        # Everything was made: now replace the folder's files one by one, each by a rename, and
        # take away the pictures and data of figures the generator no longer makes.
        for name in made:
            os.replace(os.path.join(stage, name), os.path.join(out_dir, name))
        for name in os.listdir(out_dir):
            if name.endswith((".png", ".csv")) and name not in made:
                os.remove(os.path.join(out_dir, name))
        return made
    finally:
        shutil.rmtree(stage, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


def describe_failure(error):
    if isinstance(error, subprocess.CalledProcessError):
        return f"the renderer failed (exit {error.returncode}): {' '.join(error.cmd)}"
    return str(error)


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] in ("-h", "--help"):
        sys.exit(__doc__.split("\n\n")[1])
    try:
        made = generate(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else DEFAULT_OUT)
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"generate_manual.py: {describe_failure(error)}; nothing was replaced")
    print(f"{len(made)} files written")


if __name__ == "__main__":
    main()
