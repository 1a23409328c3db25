#!/usr/bin/python3
"""Draws the editor artwork of Vantorel and writes the eight PNG files into resources/,
each once at its natural size and once natively at twice the resolution (NAME@2x.png).

Run:  python3 tools/artwork/generate_artwork.py [--scale 1|2] [output-directory]

Every drawing is made in logical pixels; the scale multiplies coordinates, line widths,
blur radii and font sizes, so a 2x picture is the same drawing with finer detail.

Only Pillow (Debian: python3-pil) and the DejaVu fonts (Debian: fonts-dejavu-core)
are used. All noise comes from seeded generators, so every run writes the same bytes.
"""
import math
import os
import random
import sys

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:
    # A pyenv or venv python3 earlier in PATH often lacks Debian's Pillow: retry with the system one.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("generate_artwork.py needs Pillow: apt-get install python3-pil")

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

SS = 4  # supersampling factor for anti-aliased vector shapes
SCALES = (1, 2)
K = 1  # physical pixels per logical pixel of the set being drawn; main() sets it

W, H = 512, 640
BAR_H = 66  # top bar covers rows 0..65

# Colours shared by several pictures.
ORANGE = (255, 146, 38)
ORANGE_HOT = (255, 206, 120)
INK = (34, 36, 40)  # engraved lettering on the plate


# --------------------------------------------------------------------------- helpers

def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size * K)


def psize(size):
    """A logical size in physical pixels."""
    return (size[0] * K, size[1] * K)


def gblur(radius):
    return ImageFilter.GaussianBlur(radius * K)


def fill_rect(draw, box, fill):
    """Logical pixels x0..x1, y0..y1 (inclusive) as whole blocks of physical pixels."""
    x0, y0, x1, y1 = box
    draw.rectangle((x0 * K, y0 * K, (x1 + 1) * K - 1, (y1 + 1) * K - 1), fill=fill)


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def mix(c1, c2, t):
    return tuple(clamp8(a + (b - a) * t) for a, b in zip(c1, c2))


def solid(size, colour):
    return Image.new("RGBA", size, tuple(colour[:3]) + (255,))


def vgradient(size, stops):
    """Vertical gradient through (position 0..1, colour) stops."""
    w, h = size
    col = Image.new("RGBA", (1, h))
    px = col.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                px[0, y] = mix(c0, c1, (t - p0) / max(1e-9, p1 - p0)) + (255,)
                break
    return col.resize((w, h), Image.NEAREST)


def hgradient(size, stops):
    w, h = size
    return vgradient((h, w), stops).transpose(Image.TRANSPOSE)


def mask_of(size, draw_fn):
    """Anti-aliased L mask of physical size: draw_fn(draw, s) paints 255 in logical coordinates times s."""
    big = Image.new("L", (size[0] * SS, size[1] * SS), 0)
    draw_fn(ImageDraw.Draw(big), SS * K)
    return big.reduce(SS)


def rrect_mask(size, box, radius):
    x0, y0, x1, y1 = box  # box edges in pixel-edge coordinates (x1, y1 exclusive)
    return mask_of(size, lambda d, s: d.rounded_rectangle(
        (x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), radius=radius * s, fill=255))


def ellipse_mask(size, box):
    x0, y0, x1, y1 = box
    return mask_of(size, lambda d, s: d.ellipse((x0 * s, y0 * s, x1 * s - 1, y1 * s - 1), fill=255))


def scale_mask(mask, factor):
    return mask.point(lambda v: clamp8(v * factor))


def shift(img, dx, dy):
    out = Image.new(img.mode, img.size, 0)
    out.paste(img, (dx * K, dy * K))
    return out


def paint(base, colour_or_img, mask, opacity=1.0):
    """Composite a colour (or image) onto base through mask."""
    if isinstance(colour_or_img, tuple):
        layer = solid(base.size, colour_or_img)
    else:
        layer = colour_or_img
    if opacity != 1.0:
        mask = scale_mask(mask, opacity)
    base.paste(Image.composite(layer, base, mask), (0, 0))


def text_mask(size, xy, txt, fnt, anchor="la", spacing=0):
    """Mask of a text line at logical xy; spacing adds letter tracking in logical pixels."""
    m = Image.new("L", size, 0)
    d = ImageDraw.Draw(m)
    x, y = xy[0] * K, xy[1] * K
    if spacing == 0:
        d.text((x, y), txt, font=fnt, fill=255, anchor=anchor)
        return m
    spacing = spacing * K
    widths = [fnt.getlength(ch) for ch in txt]
    total = sum(widths) + spacing * (len(txt) - 1)
    if anchor[0] == "m":
        x -= total / 2
    elif anchor[0] == "r":
        x -= total
    for ch, cw in zip(txt, widths):
        d.text((x, y), ch, font=fnt, fill=255, anchor="l" + anchor[1])
        x += cw + spacing
    return m


def engrave(base, xy, txt, fnt, anchor="la", spacing=0, ink=INK, light=(255, 255, 255), light_alpha=0.55):
    """Lettering cut into the metal plate: a light lip below, dark ink on top."""
    m = text_mask(base.size, xy, txt, fnt, anchor, spacing)
    paint(base, light, shift(m, 0, 1), light_alpha)
    paint(base, ink, m)


def noise_image(size, seed, lo=0, hi=255):
    rnd = random.Random(seed)
    data = rnd.randbytes(size[0] * size[1])
    img = Image.frombytes("L", size, data)
    if (lo, hi) != (0, 255):
        img = img.point(lambda v: lo + (hi - lo) * v // 255)
    return img


def brushed_noise(size, seed, lengths=((85, 0.5), (16, 0.4), (2.7, 0.25))):
    """Horizontal streak noise centred on 128: each row is random noise stretched
    to streaks of the given lengths (logical pixels) and weights."""
    w, h = size
    acc = Image.new("L", size, 128)
    for i, (length, weight) in enumerate(lengths):
        n = noise_image((max(2, int(w / (length * K))), h), seed * 31 + i)
        n = n.resize((w, h), Image.BICUBIC)
        acc = ImageChops.add(acc, n.point(lambda v, k=weight: clamp8(128 + (v - 128) * k)), 1.0, -128)
    return acc


def add_signed(base_rgba, noise_l, amount):
    """Adds (noise - 128) * amount to the RGB channels."""
    n = noise_l.point(lambda v: clamp8(128 + (v - 128) * amount))
    nrgb = Image.merge("RGB", (n, n, n))
    rgb = ImageChops.add(base_rgba.convert("RGB"), nrgb, 1.0, -128)
    rgb.putalpha(base_rgba.getchannel("A"))
    return rgb


def inner_shadow(base, mask, depth, strength, colour=(0, 0, 0), blur=None):
    """Shadow cast by the upper rim into a recess described by mask."""
    outside = ImageChops.invert(mask)
    sh = shift(outside, 0, depth)
    sh = ImageChops.lighter(sh, shift(outside, 0, 1))
    sh = sh.filter(gblur(blur if blur is not None else depth * 0.8))
    sh = ImageChops.multiply(sh, mask)
    paint(base, colour, sh, strength)


def recess(base, mask, fill, shadow_depth=3, shadow_strength=0.75, lip=0.45, rim_dark=0.45):
    """A dark window sunk into the surface: dark upper edge, light lower lip, inner shadow."""
    paint(base, (255, 255, 255), ImageChops.subtract(shift(mask, 0, 1), mask), lip)
    paint(base, (0, 0, 0), ImageChops.subtract(shift(mask, 0, -1), mask), rim_dark)
    paint(base, fill, mask)
    inner_shadow(base, mask, shadow_depth, shadow_strength)


def save(img, name, out_dir):
    img.save(os.path.join(out_dir, name), format="PNG", optimize=False, compress_level=9)


# --------------------------------------------------------------------------- background

GRID_Y0 = 132
GRID_STEP = 9.5  # pixels per dB
SLOT_X0 = 86
SLOT_DX = 38
PANEL = (52, 127, 462, 445)  # dark glass behind the grid, thumbs travel y 142..437 inside it


def grid_y(level_db):
    return GRID_Y0 + GRID_STEP * abs(level_db)


def brushed_plate():
    size = psize((W, H))
    base = vgradient(size, [(0.0, (196, 199, 203)), (0.55, (178, 181, 186)), (1.0, (160, 163, 168))])
    # Anisotropic sheen: brushed metal catches light in broad vertical bands.
    sheen = hgradient(size, [(0.0, (112, 112, 112)), (0.22, (150, 150, 150)), (0.45, (120, 120, 120)),
                             (0.72, (146, 146, 146)), (1.0, (108, 108, 108))]).convert("L")
    base = add_signed(base, sheen, 1.0)
    base = add_signed(base, brushed_noise(size, 7), 0.25)
    base = add_signed(base, noise_image(size, 11, 112, 144), 0.4)
    return base.convert("RGBA")


def top_bar(bg):
    size = bg.size
    bar_mask = Image.new("L", size, 0)
    fill_rect(ImageDraw.Draw(bar_mask), (0, 0, W - 1, BAR_H - 1), 255)
    bar = vgradient(size, [(0.0, (46, 49, 54)), (0.02, (40, 43, 48)), (BAR_H / H, (18, 20, 23)), (1.0, (18, 20, 23))])
    bar = add_signed(bar, brushed_noise(size, 3), 0.12).convert("RGBA")
    paint(bg, bar, bar_mask)
    d = ImageDraw.Draw(bg)
    fill_rect(d, (0, 0, W - 1, 0), (70, 74, 80))
    fill_rect(d, (0, BAR_H - 2, W - 1, BAR_H - 2), (58, 62, 68))
    fill_rect(d, (0, BAR_H - 1, W - 1, BAR_H - 1), (8, 9, 10))
    # Soft shadow of the bar on the plate below it.
    sh = Image.new("L", size, 0)
    fill_rect(ImageDraw.Draw(sh), (0, 0, W - 1, BAR_H + 1), 255)
    sh = sh.filter(gblur(3))
    sh = ImageChops.subtract(sh, bar_mask)
    paint(bg, (0, 0, 0), sh, 0.55)

    # Power switch well.
    m = rrect_mask(size, (10, 8, 58, 56), 7)
    paint(bg, (255, 255, 255), ImageChops.subtract(shift(m, 0, 1), m), 0.10)
    paint(bg, vgradient(size, [(0.0, (4, 5, 6)), (0.09, (12, 13, 15)), (1.0, (12, 13, 15))]), m)
    inner_shadow(bg, m, 3, 0.8)

    # Divider and product line caption between the switch and the logo.
    fill_rect(d, (69, 14, 69, 51), (10, 11, 12))
    fill_rect(d, (70, 14, 70, 51), (62, 66, 72))
    f = font("DejaVuSans-Bold.ttf", 10)
    m1 = text_mask(size, (84, 30), "DYNAMICS", f, "ls", spacing=2.6)
    m2 = text_mask(size, (84, 45), "PROCESSOR", font("DejaVuSans.ttf", 8), "ls", spacing=2.4)
    for mm, c in ((m1, (218, 222, 228)), (m2, (126, 131, 140))):
        paint(bg, (0, 0, 0), shift(mm, 0, 1), 0.8)
        paint(bg, c, mm)
    acc = rrect_mask(size, (84, 34, 104, 36), 1)
    paint(bg, ORANGE, acc)


def screw(bg, cx, cy, angle):
    size = bg.size
    r = 5.5
    paint(bg, (0, 0, 0), ellipse_mask(size, (cx - r - 0.5, cy - r + 0.5, cx + r + 0.5, cy + r + 1.5))
          .filter(gblur(0.8)), 0.45)
    head = ellipse_mask(size, (cx - r, cy - r, cx + r, cy + r))
    grad = vgradient(size, [(0.0, (226, 228, 231)), ((cy - r) / H, (226, 228, 231)),
                            ((cy + r) / H, (120, 123, 128)), (1.0, (120, 123, 128))])
    paint(bg, grad, head)
    ring = ImageChops.subtract(head, ellipse_mask(size, (cx - r + 1, cy - r + 1, cx + r - 1, cy + r - 1)))
    paint(bg, (70, 72, 76), ring, 0.6)
    # Hex socket, each screw turned a little differently like a real assembly.
    pts = [(cx + 2.6 * math.cos(angle + k * math.pi / 3), cy + 2.6 * math.sin(angle + k * math.pi / 3))
           for k in range(6)]
    hexm = mask_of(size, lambda d, s: d.polygon([(x * s, y * s) for x, y in pts], fill=255))
    paint(bg, (255, 255, 255), shift(hexm, 0, 1), 0.5)
    paint(bg, (40, 42, 46), hexm)


def graph(bg):
    size = bg.size
    x0, y0, x1, y1 = PANEL
    panel = rrect_mask(size, PANEL, 7)
    glass = vgradient(size, [(0.0, (20, 23, 28)), (y0 / H, (20, 23, 28)), (y1 / H, (9, 10, 13)), (1.0, (9, 10, 13))])
    glass = add_signed(glass, noise_image(size, 19, 122, 134), 0.5).convert("RGBA")
    recess(bg, panel, glass, shadow_depth=4, shadow_strength=0.85, lip=0.6, rim_dark=0.55)

    d = ImageDraw.Draw(bg)
    # A faint warm tint marks the loud top of the graph.
    tint = vgradient(size, [(0.0, (255, 120, 40)), (1.0, (255, 120, 40))])
    zone = Image.new("L", size, 0)
    zd = ImageDraw.Draw(zone)
    for yy in range((y0 + 1) * K, (int(grid_y(9)) + 1) * K):
        y = yy / K
        zd.line(((x0 + 1) * K, yy, (x1 - 1) * K - 1, yy), fill=clamp8(14 * (1 - (y - y0) / (grid_y(9) - y0))))
    zone = ImageChops.multiply(zone, panel)
    paint(bg, tint, zone)

    # Grid lines: every 3 dB, the 0 dB line brighter; minor dashes at 1.5 dB.
    lx0, lx1 = x0 + 6, x1 - 7
    for i in range(11):
        # One crisp row per line, at the row a thumb index lands on for that level.
        y = int(math.floor(grid_y(-3 * i)))
        col = (150, 156, 166) if i == 0 else (84, 90, 100)
        lm = Image.new("L", size, 0)
        fill_rect(ImageDraw.Draw(lm), (lx0, y, lx1, y), clamp8(255 * (0.95 if i == 0 else 0.75)))
        paint(bg, col, lm)
    for i in range(10):
        y = int(round(grid_y(-3 * i - 1.5)))
        for x in range(lx0, lx1 + 1, 4):
            fill_rect(d, (x, y, x, y), (40, 44, 50))

    # Unity reference: where each pin sits when output equals input.
    pts = [(SLOT_X0 + SLOT_DX * i, math.floor(grid_y(-30 + 3 * i)) + 0.5) for i in range(10)]
    s = SS * K
    um = Image.new("L", (W * s, H * s), 0)
    ud = ImageDraw.Draw(um)
    # Dashed straight line through the ten unity points, extended a little past both ends.
    sx, sy = pts[0]
    ex, ey = pts[9]
    dx, dy = ex - sx, ey - sy
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    t = -26.0
    while t < ln + 26:
        t2 = min(t + 6, ln + 26)
        ud.line(((sx + ux * t) * s, (sy + uy * t) * s, (sx + ux * t2) * s, (sy + uy * t2) * s),
                fill=255, width=s)
        t += 10
    um = um.reduce(SS)
    paint(bg, (120, 128, 140), ImageChops.multiply(um, panel), 0.45)

    # Pin slots: narrow grooves the thumbs ride in.
    for i in range(10):
        cx = SLOT_X0 + SLOT_DX * i
        sm = rrect_mask(size, (cx - 3, 145, cx + 3, 423), 3)
        paint(bg, (255, 255, 255), ImageChops.subtract(shift(sm, 0, 1), sm), 0.12)
        paint(bg, (60, 66, 74), ImageChops.subtract(shift(sm, 1, 0), sm), 0.5)
        paint(bg, (2, 2, 3), sm)
        inner_shadow(bg, sm, 2, 0.9)
        hl = ImageChops.subtract(sm, shift(sm, 1, 0))
        paint(bg, (70, 76, 86), ImageChops.multiply(hl, shift(sm, 0, -3)), 0.5)

    # Output level scale, left of the panel.
    f = font("DejaVuSansCondensed-Bold.ttf", 11)
    for i in range(11):
        level = -3 * i
        engrave(bg, (46, grid_y(level) + 0.5), "0" if level == 0 else "%d" % level, f, "rm")
        fill_rect(d, (x0 - 4, int(grid_y(level)), x0 - 2, int(grid_y(level))), (70, 72, 78))
    fs = font("DejaVuSansCondensed-Bold.ttf", 9)
    engrave(bg, (46, 112), "OUT", fs, "rs", spacing=0.5)
    engrave(bg, (46, 121), "dB", fs, "rs")

    # Input level scale under the slots: INF, -30 .. -3, 0.
    lab_y = 461
    engrave(bg, (47.5, lab_y), "INF", f, "ms")
    for i in range(10):
        engrave(bg, (SLOT_X0 + SLOT_DX * i, lab_y), "%d" % (-30 + 3 * i), f, "ms")
    engrave(bg, (SLOT_X0 + SLOT_DX * 10 - 6, lab_y), "0", f, "ms")
    engrave(bg, (SLOT_X0 + SLOT_DX * 10 + 6, lab_y), "IN dB", fs, "ls")


def knob_wells(bg):
    size = bg.size
    cap_font = font("DejaVuSans-Bold.ttf", 10)
    for k, cap in enumerate(("INPUT", "SHAPE", "ATTACK", "RELEASE", "OUTPUT")):
        x = 23 + 98 * k
        cx, cy = x + 37, 474 + 37
        # Scale ticks around the well, purely decorative.
        s = SS * K
        tick = Image.new("L", (W * s, H * s), 0)
        td = ImageDraw.Draw(tick)
        for j in range(21):
            a = math.radians(135 + 270 * j / 20)
            r0, r1 = 40.5, (44.0 if j % 5 == 0 else 42.5)
            td.line(((cx + r0 * math.cos(a)) * s, (cy + r0 * math.sin(a)) * s,
                     (cx + r1 * math.cos(a)) * s, (cy + r1 * math.sin(a)) * s), fill=255,
                    width=int(s * (1.3 if j % 5 == 0 else 1.0)))
        tick = tick.reduce(SS)
        paint(bg, (255, 255, 255), shift(tick, 0, 1), 0.5)
        paint(bg, (52, 55, 60), tick, 0.9)

        well = ellipse_mask(size, (x - 1, 474 - 1, x + 75, 474 + 75))
        fill = vgradient(size, [(0.0, (6, 7, 8)), (470 / H, (6, 7, 8)), (550 / H, (22, 24, 27)), (1.0, (22, 24, 27))])
        recess(bg, well, fill, shadow_depth=4, shadow_strength=0.9, lip=0.7, rim_dark=0.6)
        engrave(bg, (cx, 563), cap, cap_font, "ms", spacing=1.4)


def number_windows(bg):
    size = bg.size
    for k in range(5):
        x = 20 + 98 * k
        m = rrect_mask(size, (x - 2, 571, x + 84, 606), 4)
        fill = vgradient(size, [(0.0, (5, 5, 6)), (571 / H, (5, 5, 6)), (606 / H, (14, 13, 13)), (1.0, (14, 13, 13))])
        recess(bg, m, fill, shadow_depth=3, shadow_strength=0.8, lip=0.65, rim_dark=0.6)


def make_background():
    bg = brushed_plate()
    top_bar(bg)
    for (cx, cy), a in (((11, 80), 0.3), ((501, 80), 1.1), ((11, 628), 0.7), ((501, 628), 0.1)):
        screw(bg, cx, cy, a)
    # Dark window behind the RESET button.
    m = rrect_mask(bg.size, (211, 87, 302, 123), 3.5)
    recess(bg, m, (8, 9, 10), shadow_depth=3, shadow_strength=0.8, lip=0.65, rim_dark=0.6)
    graph(bg)
    # Captions over the graph: what it shows, and what a lit pin means.
    f = font("DejaVuSans-Bold.ttf", 9)
    engrave(bg, (58, 113), "TRANSFER CURVE", f, "ls", spacing=1.6)
    engrave(bg, (457, 113), "ACTIVE BAND", f, "rs", spacing=1.6)
    tw = text_mask(bg.size, (457, 113), "ACTIVE BAND", f, "rs", spacing=1.6).getbbox()[0] / K
    led_x, led_y = tw - 9, 109.5
    led = ellipse_mask(bg.size, (led_x - 3.5, led_y - 3.5, led_x + 3.5, led_y + 3.5))
    paint(bg, (255, 255, 255), shift(led, 0, 1), 0.5)
    paint(bg, (40, 10, 8), led)
    core = ellipse_mask(bg.size, (led_x - 2.5, led_y - 2.5, led_x + 2.5, led_y + 2.5))
    paint(bg, vgradient(bg.size, [(0.0, (255, 150, 130)), (106 / H, (255, 150, 130)),
                                  (113 / H, (200, 20, 12)), (1.0, (200, 20, 12))]), core)
    knob_wells(bg)
    number_windows(bg)
    return bg.convert("RGB")


# --------------------------------------------------------------------------- knob

KNOB_NOTCHES = 24


def knob_frame(frame):
    """One 74x74 frame; the rim notches are turned by frame/4 of the notch spacing."""
    s = SS * K
    n = 74 * s
    c = n / 2.0
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    px = img.load()
    lx, ly = -0.45, -0.89  # light from the upper left
    r_face = 25.0 * s
    r_bevel = 27.0 * s
    r_rim = 33.0 * s
    depth = 1.6 * s
    rnd = random.Random(5)
    rings = [rnd.random() for _ in range(int(r_bevel) + 2)]
    two_pi = 2 * math.pi
    for yy in range(n):
        dy = yy + 0.5 - c
        for xx in range(n):
            dx = xx + 0.5 - c
            r = math.hypot(dx, dy)
            if r > r_rim + 1:
                continue
            th = math.atan2(dy, dx)
            cs, sn = (dx / r, dy / r) if r > 0 else (1.0, 0.0)
            if r >= r_bevel:
                phase = (th / two_pi * KNOB_NOTCHES - frame / 4.0) % 1.0
                # Groove occupies 35% of each notch pitch, a rounded cut.
                if phase < 0.35:
                    u = phase / 0.35
                    cut = math.sin(math.pi * u)
                    slope = math.cos(math.pi * u)  # +1 entering, -1 leaving
                else:
                    cut, slope = 0.0, 0.0
                r_edge = r_rim - depth * cut
                if r > r_edge:
                    continue
                radial = cs * lx + sn * ly
                tang = -sn * lx + cs * ly
                v = 0.38 + 0.24 * radial + 0.45 * slope * tang - 0.18 * cut
                # Top edge of the skirt catches a thin highlight.
                if r_edge - r < 1.2 * s:
                    v += 0.08 * max(0.0, radial)
                base = (v * 120, v * 123, v * 130)
            elif r >= r_face:
                # Chamfer between skirt and face.
                radial = cs * lx + sn * ly
                v = 0.42 + 0.45 * radial
                base = (v * 150, v * 153, v * 160)
            else:
                # Dark spun face: concentric grain plus a broad bow-tie sheen.
                radial = cs * lx + sn * ly
                sheen = math.cos(2 * (th + 0.35)) ** 2
                grain = rings[int(r)] - 0.5
                v = 0.22 + 0.16 * sheen + 0.05 * grain - 0.07 * radial * (r / r_face)
                if r < 3.2 * s:
                    v += 0.06 * (1 - r / (3.2 * s)) * -radial - 0.03
                base = (v * 150, v * 154, v * 162)
            px[xx, yy] = (clamp8(base[0]), clamp8(base[1]), clamp8(base[2]), 255)
    knob = img.reduce(SS)
    # Shadow cast onto the well, then the knob over it.
    size = psize((74, 74))
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    sh = ellipse_mask(size, (3.5, 5.5, 70.5, 72.5)).filter(gblur(1.6))
    out.paste(Image.new("RGBA", size, (0, 0, 0, 255)), (0, 0), scale_mask(sh, 0.85))
    return Image.alpha_composite(out, knob)


def make_knob():
    strip = Image.new("RGBA", psize((74, 296)), (0, 0, 0, 0))
    for f in range(4):
        strip.paste(knob_frame(f), (0, 74 * f * K))
    return strip


# --------------------------------------------------------------------------- pin thumb

def pin_frame(lit):
    size = psize((28, 37))
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    body = rrect_mask(size, (2, 2, 26, 35), 3.5)
    if lit:
        glow = body.filter(gblur(2.2))
        out.paste(Image.new("RGBA", size, (255, 40, 20, 255)), (0, 0), scale_mask(glow, 0.9))
    else:
        sh = shift(body, 0, 1).filter(gblur(1.2))
        out.paste(Image.new("RGBA", size, (0, 0, 0, 255)), (0, 0), scale_mask(sh, 0.8))
    if lit:
        grad = vgradient(size, [(0.0, (255, 120, 96)), (0.1, (228, 44, 30)), (0.5, (176, 16, 10)),
                                (0.9, (120, 6, 4)), (1.0, (150, 20, 12))])
    else:
        grad = vgradient(size, [(0.0, (96, 100, 108)), (0.1, (62, 65, 71)), (0.5, (40, 42, 47)),
                                (0.9, (27, 29, 32)), (1.0, (40, 42, 46))])
    paint(out, grad, body)
    # Grip ridges above and below the index line.
    d = Image.new("L", size, 0)
    ld = Image.new("L", size, 0)
    for y in (7, 10, 13, 23, 26, 29):
        fill_rect(ImageDraw.Draw(d), (5, y, 22, y), 255)
        fill_rect(ImageDraw.Draw(ld), (5, y + 1, 22, y + 1), 255)
    paint(out, (0, 0, 0), d, 0.45 if lit else 0.6)
    paint(out, (255, 220, 210) if lit else (120, 126, 136), ld, 0.35 if lit else 0.3)
    # Index window across the middle: row 18 is the thumb centre (frame centre 18.5).
    win = rrect_mask(size, (4, 16, 24, 21), 1.5)
    paint(out, (20, 4, 3) if lit else (8, 8, 9), win)
    if lit:
        core = Image.new("L", size, 0)
        fill_rect(ImageDraw.Draw(core), (5, 18, 22, 18), 255)
        halo = core.filter(gblur(1.3))
        paint(out, (255, 60, 30), ImageChops.multiply(scale_mask(halo, 3.0), win))
        paint(out, (255, 226, 200), core)
    else:
        core = Image.new("L", size, 0)
        fill_rect(ImageDraw.Draw(core), (5, 18, 22, 18), 255)
        paint(out, (70, 30, 28), core)
    # Bevel: light top edge, dark bottom edge.
    edge_top = ImageChops.subtract(body, shift(body, 0, 1))
    edge_bot = ImageChops.subtract(body, shift(body, 0, -1))
    paint(out, (255, 200, 190) if lit else (150, 156, 166), edge_top, 0.8)
    paint(out, (0, 0, 0), edge_bot, 0.5)
    return out


def make_pin():
    strip = Image.new("RGBA", psize((28, 74)), (0, 0, 0, 0))
    strip.paste(pin_frame(False), (0, 0))
    strip.paste(pin_frame(True), (0, 37 * K))
    return strip


# --------------------------------------------------------------------------- power switch

BOLT = [(24.5, 9.0), (14.5, 24.5), (21.0, 24.5), (18.5, 35.0), (29.5, 18.5), (23.0, 18.5), (26.5, 9.0)]


def power_frame(on):
    size = psize((44, 44))
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    c = 22
    # Chrome bezel ring.
    bezel = ellipse_mask(size, (c - 19.5, c - 19.5, c + 19.5, c + 19.5))
    paint(out, vgradient(size, [(0.0, (214, 217, 222)), (0.5, (120, 124, 130)), (1.0, (70, 73, 78))]), bezel)
    inner = ellipse_mask(size, (c - 17, c - 17, c + 17, c + 17))
    if on:
        ring = ImageChops.subtract(ellipse_mask(size, (c - 17.5, c - 17.5, c + 17.5, c + 17.5)), inner)
    cap = ellipse_mask(size, (c - 16, c - 16, c + 16, c + 16))
    paint(out, (10, 11, 12), inner)
    if on:
        paint(out, ORANGE, ring, 0.8)
        ringglow = ImageChops.subtract(inner, cap).filter(gblur(0.8))
        paint(out, ORANGE, ringglow, 0.9)
    capgrad = vgradient(size, [(0.0, (70, 73, 79)), (0.5, (38, 40, 44)), (1.0, (28, 30, 33))])
    paint(out, capgrad, cap)
    inner_shadow(out, cap, 1, 0.3)
    bolt = mask_of(size, lambda d, s: d.polygon([(x * s, y * s) for x, y in BOLT], fill=255))
    if on:
        glow = bolt.filter(gblur(3.0))
        paint(out, (255, 110, 10), ImageChops.multiply(scale_mask(glow, 1.6), cap), 0.8)
        paint(out, vgradient(size, [(0.0, ORANGE_HOT), (0.5, ORANGE), (1.0, (240, 110, 20))]), bolt)
    else:
        paint(out, (255, 255, 255), shift(bolt, 0, 1), 0.12)
        paint(out, (0, 0, 0), shift(bolt, 0, -1), 0.5)
        paint(out, vgradient(size, [(0.0, (132, 136, 142)), (1.0, (96, 99, 105))]), bolt)
    return out


def make_power():
    strip = Image.new("RGBA", psize((44, 88)), (0, 0, 0, 0))
    strip.paste(power_frame(False), (0, 0))
    strip.paste(power_frame(True), (0, 44 * K))
    return strip


# --------------------------------------------------------------------------- logo

def make_logo():
    size = psize((289, 50))
    f = font("DejaVuSans-BoldOblique.ttf", 38)
    m = text_mask(size, (144.5, 26), "Vantorel", f, "mm", spacing=2)
    bbox = m.getbbox()
    top, bot = bbox[1], bbox[3]
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    # Drop shadow and dark outline keep the letters crisp on the dark bar.
    out.paste(Image.new("RGBA", size, (0, 0, 0, 255)), (0, 0),
              scale_mask(shift(m, 1, 2).filter(gblur(1.5)), 0.9))
    outline = m.filter(ImageFilter.MaxFilter(2 * K + 1))
    paint(out, (12, 13, 15), outline)
    h = size[1]
    chrome = vgradient(size, [(0.0, (250, 251, 253)), (top / h, (250, 251, 253)),
                              ((top + (bot - top) * 0.45) / h, (176, 181, 189)),
                              ((top + (bot - top) * 0.52) / h, (96, 101, 110)),
                              ((top + (bot - top) * 0.75) / h, (150, 155, 164)),
                              (bot / h, (226, 229, 234)), (1.0, (226, 229, 234))])
    chrome = add_signed(chrome, brushed_noise(size, 23), 0.25).convert("RGBA")
    paint(out, chrome, m)
    # Thin bright lip along the top of the strokes.
    lip = ImageChops.subtract(m, shift(m, 0, 1))
    paint(out, (255, 255, 255), lip, 0.6)
    return out


# --------------------------------------------------------------------------- reset button

def reset_frame(down):
    size = psize((86, 32))
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    body = rrect_mask(size, (1, 1, 85, 31), 4)
    face = rrect_mask(size, (2, 2, 84, 30), 3)
    paint(out, (0, 0, 0), body)
    if down:
        paint(out, vgradient(size, [(0.0, (196, 92, 10)), (0.25, (255, 142, 40)), (1.0, (255, 172, 74))]), face)
        inner_shadow(out, face, 3, 0.55, colour=(90, 30, 0))
        ink, lip, dy = (40, 18, 4), (255, 220, 170), 1
    else:
        paint(out, vgradient(size, [(0.0, (78, 82, 89)), (0.12, (58, 61, 67)), (1.0, (30, 32, 36))]), face)
        hl = ImageChops.subtract(face, shift(face, 0, 1))
        paint(out, (170, 175, 184), hl, 0.8)
        ink, lip, dy = (212, 216, 222), (0, 0, 0), 0
    f = font("DejaVuSans-Bold.ttf", 12)
    m = text_mask(size, (43, 16.5 + dy), "RESET", f, "mm", spacing=2.0)
    paint(out, lip, shift(m, 0, 1 if not down else 1), 0.7 if not down else 0.45)
    paint(out, ink, m)
    return out


def make_reset():
    strip = Image.new("RGBA", psize((86, 64)), (0, 0, 0, 0))
    strip.paste(reset_frame(False), (0, 0))
    strip.paste(reset_frame(True), (0, 32 * K))
    return strip


# --------------------------------------------------------------------------- seven-segment digits

SEGMENTS = {
    0: "abcdef", 1: "bc", 2: "abged", 3: "abgcd", 4: "fgbc", 5: "afgcd", 6: "afgedc",
    7: "abc", 8: "abcdefg", 9: "abcdfg", 10: "g",
}
SKEW = 0.09  # italic lean, pixels right per pixel up


def segment_polys():
    """Hexagonal segment outlines in cell coordinates (upright, skew applied later)."""
    l, r, t, b = 3.6, 12.4, 2.2, 19.8
    m = (t + b) / 2
    th = 2.3  # stroke thickness
    g = 0.45  # gap between segments
    h = th / 2

    def hseg(y):
        return [(l + g + h, y - h), (r - g - h, y - h), (r - g, y), (r - g - h, y + h), (l + g + h, y + h), (l + g, y)]

    def vseg(x, y0, y1):
        return [(x, y0 + g), (x + h, y0 + g + h), (x + h, y1 - g - h), (x, y1 - g), (x - h, y1 - g - h), (x - h, y0 + g + h)]

    return {
        "a": hseg(t + h), "g": hseg(m), "d": hseg(b - h),
        "f": vseg(l + h, t + h, m), "b": vseg(r - h, t + h, m),
        "e": vseg(l + h, m, b - h), "c": vseg(r - h, m, b - h),
    }


def skewed(pts, cell_h):
    return [(x + SKEW * (cell_h / 2 - y), y) for x, y in pts]


def glyph(segs, size, polys=None):
    """Lit segments with a soft halo; unlit segments as a faint ghost. size is logical."""
    polys = polys or segment_polys()
    h = size[1]
    size = psize(size)
    lit = mask_of(size, lambda d, s: [d.polygon([(x * s, y * s) for x, y in skewed(polys[k], h)], fill=255)
                                      for k in segs])
    ghost = mask_of(size, lambda d, s: [d.polygon([(x * s, y * s) for x, y in skewed(polys[k], h)], fill=255)
                                        for k in "abcdefg" if k not in segs])
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    out.paste(Image.new("RGBA", size, (255, 120, 20, 255)), (0, 0), scale_mask(ghost, 0.09))
    halo = lit.filter(gblur(1.1))
    out = Image.alpha_composite(out, Image.merge("RGBA", (
        Image.new("L", size, 255), Image.new("L", size, 100), Image.new("L", size, 10), scale_mask(halo, 0.55))))
    colour = vgradient(size, [(0.0, (255, 170, 70)), (0.5, ORANGE), (1.0, (255, 128, 24))])
    colour.putalpha(lit)
    out = Image.alpha_composite(out, colour)
    return out


def make_digits():
    strip = Image.new("RGBA", psize((16, 242)), (0, 0, 0, 0))
    for i in range(11):
        strip.paste(glyph(SEGMENTS[i], (16, 22)), (0, 22 * i * K))
    return strip


def make_point():
    h = 22
    size = psize((8, h))
    cx, cy, r = 3.9 + SKEW * (h / 2 - 18.6), 18.6, 1.35  # midway between neighbouring glyphs
    dot = ellipse_mask(size, (cx - r, cy - r, cx + r, cy + r))
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    halo = dot.filter(gblur(1.1))
    out = Image.alpha_composite(out, Image.merge("RGBA", (
        Image.new("L", size, 255), Image.new("L", size, 100), Image.new("L", size, 10), scale_mask(halo, 0.55))))
    colour = Image.new("RGBA", size, ORANGE + (255,))
    colour.putalpha(dot)
    return Image.alpha_composite(out, colour)


# --------------------------------------------------------------------------- main

def picture_name(name, scale):
    return name if scale == 1 else name.replace(".png", "@%dx.png" % scale)


def main():
    global K
    args = sys.argv[1:]
    scales = SCALES
    if args[:1] == ["--scale"]:
        if len(args) < 2 or not args[1].isdigit() or int(args[1]) not in SCALES:
            sys.exit("--scale takes one of: " + ", ".join(str(k) for k in SCALES))
        scales = (int(args[1]),)
        args = args[2:]
    out_dir = args[0] if args else OUT_DIR
    os.makedirs(out_dir, exist_ok=True)
    pictures = [
        ("background.png", make_background, (512, 640)),
        ("knob.png", make_knob, (74, 296)),
        ("pin.png", make_pin, (28, 74)),
        ("power.png", make_power, (44, 88)),
        ("logo.png", make_logo, (289, 50)),
        ("reset.png", make_reset, (86, 64)),
        ("digits.png", make_digits, (16, 242)),
        ("point.png", make_point, (8, 22)),
    ]
    for scale in scales:
        K = scale
        for name, make, expected in pictures:
            img = make()
            assert img.size == psize(expected), (name, scale, img.size)
            path = os.path.join(out_dir, picture_name(name, scale))
            save(img, os.path.basename(path), out_dir)
            print("wrote", path, "%dx%d" % img.size)


if __name__ == "__main__":
    main()
