#!/usr/bin/env python3
"""Writes the level scenes (RUBE JSON exports) of Pendula from the descriptions below.

Each level is described for the hero's half (x < 0) only; every item is mirrored about x = 0 for the
enemy's half, so the levels are symmetric by construction. Numbers are written as the editor's binary
export writes them: exact single-precision floats as 8 hex digits, with 0 and 1 as plain integers.

usage: make_levels.py OUTPUT_DIR
"""
import json
import math
import os
import struct
import sys

# Item names the level world looks up (see README.md).
HERO, ENEMY = "head", "enemy"
RACER_RADIUS = 0.2
RACER_DENSITY = 0.08  # about 10 g: a swipe's push (0.2 N for one frame) changes the speed by 0.33 m/s
MAGNET_RADIUS = 0.9
STAR_RADIUS = 0.3
PORTAL_RADIUS = 0.35
FINISH_RADIUS = 1.5
SCORE_RADIUS = 0.3
GATE_RADIUS = 2.4
PAD_SIZE = (0.9, 0.3)  # the pedestal's solid top
CATAPULT_ZONE = 0.3  # height of the catapult sensor above the pad
WALL = 0.5  # thickness of the outer walls and the divider
TILE = "img/wall.png"

# Render orders: back to front.
Z_WALL, Z_PORTAL, Z_RING_BACK, Z_PEDESTAL, Z_TARGET, Z_STAR = 0, 2, 3, 4, 5, 6
Z_MAGNET, Z_SKIN, Z_CARRIER, Z_RING_FRONT = 8, 9, 10, 12


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def num(v):
    v = f32(v)
    if v == 0.0:
        return 0
    if v == 1.0:
        return 1
    return "%08X" % struct.unpack(">I", struct.pack(">f", v))[0]


def vec(x, y):
    if f32(x) == 0.0 and f32(y) == 0.0:
        return 0
    return {"x": num(x), "y": num(y)}


def points(pts):
    return {"x": [num(p[0]) for p in pts], "y": [num(p[1]) for p in pts]}


def box(cx, cy, w, h, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    corners = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in corners]


class Level:
    def __init__(self, spec):
        self.spec = spec
        self.bodies = []
        self.images = []

    def body(self, name, kind, position, **extra):
        b = {"name": name, "type": kind, "position": vec(*position), "angle": 0, "angularVelocity": 0,
             "linearVelocity": 0, "fixture": []}
        b.update(extra)
        self.bodies.append(b)
        return len(self.bodies) - 1

    def fixture(self, body, name, shape, **extra):
        f = {"name": name, "density": 0, "friction": 0, "restitution": 0}
        f.update(shape)
        f.update(extra)
        self.bodies[body]["fixture"].append(f)

    def image(self, body, name, file, scale, z, center=(0.0, 0.0), angle=0.0):
        self.images.append({"name": name, "file": file, "body": body, "center": vec(*center),
                            "angle": num(angle), "scale": num(scale), "aspectScale": 1, "opacity": 1,
                            "filter": 1, "renderOrder": num(z)})

    @staticmethod
    def circle(radius, center=(0.0, 0.0)):
        return {"circle": {"center": vec(*center), "radius": num(radius)}}

    @staticmethod
    def polygon(pts):
        return {"polygon": {"vertices": points(pts)}}

    # --- the items of one side; `side` is -1 for the hero, +1 for the enemy (x already mirrored) ---

    def racer(self, start, racer):
        magnet = racer + "Magnet"
        b = self.body(racer, 2, start, angularDamping=1, bullet=True)
        category = 2 if racer == HERO else 4
        self.fixture(b, racer, self.circle(RACER_RADIUS), density=RACER_DENSITY, friction=0.3,
                     restitution=0.2, **{"filter-categoryBits": category, "filter-maskBits": 1})
        self.fixture(b, magnet, self.circle(MAGNET_RADIUS), sensor=True, **{"filter-maskBits": 1})
        skin = "img/skin_0.png" if racer == HERO else "img/enemy_0.png"
        self.image(b, racer + "Body", skin, 2 * RACER_RADIUS, Z_SKIN)
        self.image(b, racer, "img/%s_star.png" % racer, 0.3, Z_CARRIER)
        self.image(b, magnet, "img/magnet_aura.png", 2 * MAGNET_RADIUS, Z_MAGNET)

    def star(self, name, at):
        b = self.body(name, 0, at)
        self.fixture(b, name, self.circle(STAR_RADIUS), sensor=True)
        self.image(b, name, "img/star_item.png", 2 * STAR_RADIUS, Z_STAR)

    def portal(self, name, at):
        b = self.body(name, 0, at)
        self.fixture(b, name, self.circle(PORTAL_RADIUS), sensor=True)
        self.image(b, name, "img/portal.png", 2.5 * PORTAL_RADIUS, Z_PORTAL)

    def catapult(self, suffix, at):
        b = self.body("catapult" + suffix, 0, at)
        w, h = PAD_SIZE
        self.fixture(b, "pedestal" + suffix, self.polygon(box(0, -h / 2, w, h)), friction=0.6)
        self.fixture(b, "catapult" + suffix, self.polygon(box(0, CATAPULT_ZONE / 2, w, CATAPULT_ZONE)),
                     sensor=True)
        # img/pedestal.png is 112 x 48 points: as wide as the pad.
        self.image(b, "pedestal" + suffix, "img/pedestal.png", w * 48 / 112, Z_PEDESTAL, center=(0, -w * 24 / 112))

    def wall_box(self, walls, pts_center, w, h, angle, visible=True):
        cx, cy = pts_center
        self.fixture(walls, "wall", self.polygon(box(cx, cy, w, h, angle)), friction=0.4, restitution=0.1)
        if not visible:  # beyond the level's edges, which the camera never shows
            return
        tile = min(w, h)
        count = max(1, round(max(w, h) / tile))
        along = (math.cos(angle), math.sin(angle)) if w >= h else (-math.sin(angle), math.cos(angle))
        length = max(w, h)
        for i in range(count):
            offset = 0.0 if count == 1 else -length / 2 + tile / 2 + i * (length - tile) / (count - 1)
            self.image(walls, "", TILE, tile, Z_WALL, center=(cx + along[0] * offset, cy + along[1] * offset),
                       angle=angle)

    def build(self):
        s = self.spec
        width, height = s["width"], s["height"]
        # Targets: the hero's side first, then the enemy's; each has the shared image "target".
        anchors = s["anchors"] + [(-x, y) for x, y in s["anchors"]]
        for i, at in enumerate(anchors):
            b = self.body("target_%d" % i, 0, at)
            self.image(b, "target", "img/target.png", 0.3, Z_TARGET)
        for side, racer in ((-1, HERO), (1, ENEMY)):
            m = (lambda p: p) if side < 0 else (lambda p: (-p[0], p[1]))
            self.racer(m(s["start"]), racer)
        for side in (-1, 1):
            m = (lambda p: p) if side < 0 else (lambda p: (-p[0], p[1]))
            tag = "_A" if side < 0 else "_B"
            for i, at in enumerate(s["stars"]):
                self.star("star_%d%s" % (i, tag), m(at))
        for side in (-1, 1):
            m = (lambda p: p) if side < 0 else (lambda p: (-p[0], p[1]))
            who = "Hero" if side < 0 else "Enemy"
            entry, exit_ = s["portal"]
            self.portal("portal%sA" % who, m(entry))
            self.portal("portal%sB" % who, m(exit_))
        for side in (-1, 1):
            m = (lambda p: p) if side < 0 else (lambda p: (-p[0], p[1]))
            self.catapult("_A" if side < 0 else "_B", m(s["pad"]))

        ring = s["ring"]
        f = self.body("finish", 0, ring)
        self.fixture(f, "gate", self.circle(GATE_RADIUS), sensor=True)
        self.fixture(f, "finish", self.circle(FINISH_RADIUS), sensor=True)
        self.fixture(f, "score", self.circle(SCORE_RADIUS), sensor=True)
        # The ring's frames are 240 x 120 (back) and 240 x 60 (front rim) points; the ring is 2.4 m wide.
        self.image(f, "finishRing", "img/finish_ring.png", 1.2, Z_RING_BACK)
        self.image(f, "finishRingPart", "img/finish_ring_part.png", 0.6, Z_RING_FRONT, center=(0, -0.3))

        walls = self.body("walls", 0, (0.0, 0.0))
        half = width / 2
        ceiling = height - 2.4  # the hero is reset 2 m below the top of the view
        self.wall_box(walls, (-half - WALL / 2, height / 2), WALL, height, 0.0, visible=False)
        self.wall_box(walls, (half + WALL / 2, height / 2), WALL, height, 0.0, visible=False)
        self.wall_box(walls, (0.0, ceiling + WALL / 2), width, WALL, 0.0)
        top = s["divider"]
        self.wall_box(walls, (0.0, top / 2 - 1.0), WALL, top + 2.0, 0.0)
        self.fixture(walls, "wall", self.polygon([(-WALL / 2, top), (WALL / 2, top), (0.0, top + 0.4)]),
                     friction=0.1)
        for cx, cy, w, h, angle in s.get("obstacles", []):
            self.wall_box(walls, (cx, cy), w, h, angle)
            self.wall_box(walls, (-cx, cy), w, h, -angle)

        return {
            "gravity": vec(0, -10), "allowSleep": True, "autoClearForces": True, "continuousPhysics": True,
            "warmStarting": True, "subStepping": False, "velocityIterations": 8, "positionIterations": 3,
            "stepsPerSecond": 60,
            "customProperties": [{"name": "levelWidth", "float": num(width)},
                                 {"name": "levelHeight", "float": num(height)},
                                 {"name": "title", "string": s["title"]}],
            "body": self.bodies, "image": self.images,
        }


# The hero's half of each level. Anchors are rope targets (reach 2 m); the hero starts asleep in the air
# level with its first anchor, so its first rope swings it right across; the bottom is open (falling out
# resets the hero), the catapult pad catches a fall and launches it back up, and the portal carries a
# hero that dives into it up to just above the finish ring, whose score sensor its fall crosses.
LEVELS = {
    0: dict(
        title="First swing", width=12.8, height=19.2, ring=(0.0, 14.0), divider=11.6,
        start=(-4.6, 12.6),
        anchors=[(-3.3, 12.6), (-4.5, 11.0), (-3.0, 9.6), (-4.6, 8.2), (-3.0, 6.8), (-4.6, 5.4), (-3.0, 4.0),
                 (-1.4, 13.6), (-2.2, 15.2), (-1.9, 5.4)],
        stars=[(-4.6, 6.9), (-3.0, 8.3), (-4.6, 4.1)],
        portal=((-3.0, 1.4), (-0.35, 15.9)),
        pad=(-5.3, 2.2),
        obstacles=[(-5.6, 9.6, 1.4, 0.3, -0.5)],
    ),
    1: dict(
        title="Zig-zag", width=12.8, height=21.6, ring=(0.0, 16.4), divider=14.0,
        start=(-1.6, 15.0),
        anchors=[(-2.9, 15.0), (-4.3, 13.6), (-2.8, 12.2), (-4.4, 10.8), (-2.8, 9.4), (-4.4, 8.0),
                 (-2.8, 6.6), (-4.4, 5.2), (-2.6, 3.8), (-1.5, 16.8), (-2.4, 18.0), (-1.6, 11.6)],
        stars=[(-4.4, 6.7), (-2.8, 8.1), (-2.6, 2.5), (-4.4, 9.5)],
        portal=((-4.4, 1.8), (-0.35, 18.3)),
        pad=(-2.6, 0.9),
        obstacles=[(-1.5, 7.3, 1.2, 0.3, 0.5), (-5.6, 12.2, 1.2, 0.3, -0.5), (-5.6, 4.5, 1.2, 0.3, -0.5)],
    ),
    2: dict(
        title="Long way down", width=14.4, height=24.0, ring=(0.0, 18.8), divider=16.4,
        start=(-5.8, 17.6),
        anchors=[(-4.5, 17.6), (-3.0, 16.4), (-4.6, 15.0), (-6.0, 13.6), (-4.6, 12.2), (-3.0, 10.8),
                 (-1.6, 9.4), (-3.0, 8.0), (-4.6, 6.6), (-6.0, 5.2), (-4.4, 3.8), (-2.8, 2.4),
                 (-1.5, 19.2), (-2.4, 20.6)],
        stars=[(-6.0, 11.9), (-1.6, 8.1), (-6.0, 3.9), (-3.0, 9.5), (-4.4, 2.5)],
        portal=((-1.4, 1.6), (-0.35, 20.7)),
        pad=(-5.9, 1.0),
        obstacles=[(-2.2, 13.6, 1.6, 0.3, 0.6), (-5.4, 9.4, 1.6, 0.3, -0.6), (-2.2, 5.2, 1.6, 0.3, 0.6)],
    ),
    # The tutorial: one screen (the camera stays still), a swing from target_0 past x = -0.7, a throw to
    # target_1, whose swing passes through star_0_A on one side and the finish ring on the other.
    999: dict(
        title="Tutorial", width=6.4, height=9.6, ring=(0.0, 5.6), divider=3.4,
        start=(-2.95, 4.8),
        anchors=[(-1.7, 4.8), (-0.9, 6.6), (-2.6, 2.6)],
        stars=[(-1.8, 5.6)],
        portal=((-1.3, 0.9), (-2.8, 6.4)),
        pad=(-2.6, 0.5),
    ),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for number, spec in sorted(LEVELS.items()):
        scene = Level(spec).build()
        text = json.dumps(scene, indent=1, sort_keys=True) + "\n"
        path = os.path.join(out, "level%d.json" % number)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
