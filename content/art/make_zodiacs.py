#!/usr/bin/env python3
"""Writes the constellation pictures ui/zodiac_<N>.svg (340 x 340 points) of every level of the level
manifest: a nebula, the lines from star to star in star order and a glowing star at each of the manifest's
constellation points, where the menu's stars sit (make_menu_layouts.py). Run it after the manifest changes;
the .svg files are committed."""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="340" height="340" viewBox="0 0 340 340">\n'
        '<defs><radialGradient id="g"><stop offset="0" stop-color="#ffffff"/><stop offset="0.35" '
        'stop-color="#ffd34d" stop-opacity="0.9"/><stop offset="1" stop-color="#ffd34d" stop-opacity="0"/>'
        '</radialGradient><radialGradient id="n"><stop offset="0" stop-color="#8a4dff" stop-opacity="0.45"/>'
        '<stop offset="1" stop-color="#8a4dff" stop-opacity="0"/></radialGradient></defs>\n')


def num(v):
    return "%d" % v if float(v).is_integer() else "%g" % v


def star(x, y, outer=9.0, inner=4.0):
    """A five-pointed star, point up."""
    corners = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = math.pi * k / 5
        corners.append("%.2f,%.2f" % (x + r * math.sin(a), y - r * math.cos(a)))
    return '<path d="M' + " L".join(corners) + ' Z" fill="#fff8d0"/>'


def picture(points):
    line = "M" + " L".join("%s,%s" % (num(x), num(y)) for x, y in points)
    body = ['<circle cx="170" cy="170" r="165" fill="url(#n)"/>',
            '<path d="%s" fill="none" stroke="#ffe9a0" stroke-width="3" stroke-opacity="0.9"/>' % line]
    for x, y in points:
        body.append('<circle cx="%s" cy="%s" r="18" fill="url(#g)"/>' % (num(x), num(y)) + star(x, y))
    return HEAD + "".join(body) + "\n</svg>\n"


if __name__ == "__main__":
    with open(os.path.join(HERE, "..", "levels", "levels.json"), encoding="utf-8") as f:
        levels = json.load(f)["levels"]
    for level in levels:
        with open(os.path.join(HERE, "ui", "zodiac_%d.svg" % level["id"]), "w", encoding="utf-8") as out:
            out.write(picture(level["constellation"]))
