#!/usr/bin/env python3
"""Draws the program icon (assets/icon.jpg): a storage box with a downward arrow on a calm
background, 1024 x 1024, baseline JPEG with three colour components. Also writes
assets/icon.ico from it, the Windows program's file icon (256 down to 16 pixels). Needs
ImageMagick's `convert`. Run it again only to change the picture; both files are kept in the
repository."""
import pathlib
import subprocess

SIZE = 1024
OUT = pathlib.Path(__file__).with_name("icon.jpg")
ICO = pathlib.Path(__file__).with_name("icon.ico")

BACKGROUND = "#e9eff4"
BOX = "#2f6f8f"
LID = "#3f87aa"
MARK = "#f4f7f9"
ACCENT = "#7cc4a4"

shapes = [
    # soft disc behind the box
    f"fill {'#d7e3ec'} circle 512,540 512,92",
    # box body and lid
    f"fill {BOX} roundrectangle 212,380 812,870 64,64",
    f"fill {LID} roundrectangle 172,250 852,410 48,48",
    # handle slot on the lid
    f"fill {MARK} roundrectangle 432,312 592,350 19,19",
    # arrow into the box
    f"fill {MARK} roundrectangle 472,440 552,660 24,24",
    f"fill {MARK} polygon 380,620 644,620 512,780",
    # green tick of a finished backup
    f"fill none stroke {ACCENT} stroke-width 34 stroke-linecap round stroke-linejoin round "
    f"polyline 640,790 700,846 800,730",
]

cmd = ["convert", "-size", f"{SIZE}x{SIZE}", f"xc:{BACKGROUND}"]
for shape in shapes:
    cmd += ["-draw", shape]
cmd += ["-colorspace", "sRGB", "-type", "TrueColor", "-interlace", "none",
        "-sampling-factor", "4:2:0", "-quality", "92", "-strip", f"jpeg:{OUT}"]
subprocess.run(cmd, check=True)
print(f"wrote {OUT} ({OUT.stat().st_size} bytes)")

subprocess.run(["convert", str(OUT), "-define", "icon:auto-resize=256,128,64,48,32,16", f"ico:{ICO}"],
               check=True)
print(f"wrote {ICO} ({ICO.stat().st_size} bytes)")
