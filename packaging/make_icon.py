#!/usr/bin/python3
"""Makes the Standalone's desktop icon (packaging/vantorel.png, 256 x 256) from the editor's own
artwork: the first frame of the knob, centred on the panel's background colour; and the same at
the sizes Windows shows (packaging/windows/vantorel.ico).

Run:  python3 packaging/make_icon.py   (needs python3-pil)"""
import pathlib

from PIL import Image, ImageDraw

root = pathlib.Path(__file__).resolve().parent.parent
knob = Image.open(root / "resources" / "knob@2x.png").convert("RGBA")
frame = knob.crop((0, 0, knob.width, knob.width))  # frames are stacked, first on top
panel = Image.open(root / "resources" / "background@2x.png").convert("RGB")
colour = panel.getpixel((panel.width // 2, 8))

size = 256
icon = Image.new("RGBA", (size, size), (0, 0, 0, 0))
ImageDraw.Draw(icon).rounded_rectangle((8, 8, size - 9, size - 9), radius=40, fill=colour + (255,))
frame = frame.resize((200, 200), Image.LANCZOS)
icon.alpha_composite(frame, ((size - 200) // 2, (size - 200) // 2))
icon.save(root / "packaging" / "vantorel.png", optimize=True)
icon.save(root / "packaging" / "windows" / "vantorel.ico", sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
