#!/usr/bin/env python3
"""Packs the SVG sprites of one atlas into one sheet and renders it for every resolution.

Every `*.svg` in the source folder becomes the frame "img/<stem>.png". The sprites are placed on shelves
in a sheet measured in points, the sheet is written as one SVG that nests each sprite at its place, and
rsvg-convert renders that sheet at each scale (1 for HD/, 2 for FHD/). Next to each PNG goes the atlas
file (JSON, named `<atlas>.plist`) with every frame's rectangle in that PNG's pixels.

With --single, every SVG is rendered on its own instead (textures that must wrap, such as ropes).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PADDING = 2  # transparent points between sprites, so filtering never bleeds into a neighbour
MAX_SIDE = 2048  # points; twice that in FHD pixels, the common GLES2 limit
ROOT_TAG = re.compile(r"<svg\b[^>]*>", re.S)


def fail(message):
    sys.exit("pack_atlas: " + message)


def number(text, path, what):
    match = re.fullmatch(r"\s*([0-9]+(?:\.[0-9]+)?)\s*(px)?\s*", text or "")
    if not match:
        fail(f"{path}: the root <svg> needs a numeric {what} in points, got {text!r}")
    value = float(match.group(1))
    if value != int(value) or value <= 0:
        fail(f"{path}: {what} must be a positive whole number of points, got {text!r}")
    return int(value)


class Sprite:
    def __init__(self, path):
        self.path = path
        self.stem = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as f:
            self.text = f.read()
        try:
            root = ET.fromstring(self.text)
        except ET.ParseError as error:
            fail(f"{path}: not well-formed SVG: {error}")
        self.width = number(root.get("width"), path, "width")
        self.height = number(root.get("height"), path, "height")
        self.view_box = root.get("viewBox") or f"0 0 {self.width} {self.height}"
        self.x = self.y = 0

    def body(self):
        """The sprite's inner markup with its ids made unique within the sheet."""
        start = ROOT_TAG.search(self.text)
        end = self.text.rfind("</svg>")
        inner = self.text[start.end():end]
        prefix = re.sub(r"[^A-Za-z0-9_]", "_", self.stem) + "__"
        inner = re.sub(r'\bid="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', inner)
        inner = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#{prefix}{m.group(1)})", inner)
        inner = re.sub(r'href="#([^"]+)"', lambda m: f'href="#{prefix}{m.group(1)}"', inner)
        return inner


def shelf_pack(sprites, width):
    """Places the sprites (tallest first) on shelves of the given width; returns the used height or None."""
    x = y = shelf = 0
    for s in sprites:
        w, h = s.width + PADDING, s.height + PADDING
        if w > width:
            return None
        if x + w > width:
            y += shelf
            x = shelf = 0
        s.x, s.y = x, y
        x += w
        shelf = max(shelf, h)
    return y + shelf


def pack(sprites):
    sprites.sort(key=lambda s: (-s.height, -s.width, s.stem))
    best = None
    for width in (128, 256, 512, 1024, 2048):
        height = shelf_pack(sprites, width)
        if height is None or height > MAX_SIDE:
            continue
        height = (height + 7) // 8 * 8
        # Squarest sheet first, then the smallest.
        if best is None or (max(width, height), width * height) < (max(best), best[0] * best[1]):
            best = (width, height)
    if best is None:
        fail("the sprites do not fit into one sheet of %d points" % MAX_SIDE)
    shelf_pack(sprites, best[0])
    return best


def render(svg_path, scale, png_path, rsvg):
    result = subprocess.run([rsvg, "-z", str(scale), "-o", png_path, svg_path], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"rsvg-convert failed on {svg_path}: {result.stderr.strip()}")


def write_json(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, sort_keys=True)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--atlas", help="atlas name: writes <name>.png and <name>.plist")
    parser.add_argument("--sources", required=True, help="folder of the *.svg sprites")
    parser.add_argument("--out", required=True, help="package folder (gets HD/ and FHD/)")
    parser.add_argument("--single", action="store_true", help="render every SVG as its own texture")
    parser.add_argument("--rsvg", default="rsvg-convert")
    args = parser.parse_args()

    names = sorted(n for n in os.listdir(args.sources) if n.endswith(".svg"))
    if not names:
        fail(f"no SVG in {args.sources}")
    sprites = [Sprite(os.path.join(args.sources, n)) for n in names]
    resolutions = (("HD", 1), ("FHD", 2))
    for folder, _ in resolutions:
        os.makedirs(os.path.join(args.out, folder), exist_ok=True)

    if args.single:
        for s in sprites:
            for folder, scale in resolutions:
                render(s.path, scale, os.path.join(args.out, folder, s.stem + ".png"), args.rsvg)
        return
    if not args.atlas:
        fail("--atlas is required unless --single is given")

    width, height = pack(sprites)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
             f'width="{width}" height="{height}">']
    for s in sprites:
        parts.append(f'<svg x="{s.x}" y="{s.y}" width="{s.width}" height="{s.height}" '
                     f'viewBox="{s.view_box}">{s.body()}</svg>')
    parts.append("</svg>\n")
    sheet = "\n".join(parts)
    try:
        ET.fromstring(sheet)
    except ET.ParseError as error:
        fail(f"the combined sheet of {args.atlas} is not well-formed: {error}")

    with tempfile.TemporaryDirectory() as tmp:
        sheet_path = os.path.join(tmp, args.atlas + ".svg")
        with open(sheet_path, "w", encoding="utf-8") as f:
            f.write(sheet)
        for folder, scale in resolutions:
            render(sheet_path, scale, os.path.join(args.out, folder, args.atlas + ".png"), args.rsvg)
            frames = {f"img/{s.stem}.png": {"rect": [s.x * scale, s.y * scale, s.width * scale,
                                                      s.height * scale]} for s in sprites}
            write_json(os.path.join(args.out, folder, args.atlas + ".plist"),
                       {"format": 1, "texture": args.atlas + ".png", "size": [width * scale, height * scale],
                        "scale": scale, "frames": frames})


if __name__ == "__main__":
    main()
