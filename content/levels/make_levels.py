#!/usr/bin/env python3
"""Writes the level scenes (RUBE JSON exports) of Pendula from the descriptions below: one for every level
of the level manifest (levels.json, beside this script), under the manifest's file name, and the tutorial's.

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


HERE = os.path.dirname(os.path.abspath(__file__))
TUTORIAL = 999


def manifest():
    with open(os.path.join(HERE, "levels.json"), encoding="utf-8") as f:
        return json.load(f)["levels"]


class Level:
    def __init__(self, number, plan, title_key):
        self.number = number
        self.plan = plan
        self.title_key = title_key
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

    def image(self, body, name, file, scale, z, center=(0.0, 0.0), angle=0.0, tint=None):
        image = {"name": name, "file": file, "body": body, "center": vec(*center), "angle": num(angle),
                 "scale": num(scale), "aspectScale": 1, "opacity": 1, "filter": 1, "renderOrder": num(z)}
        if tint:
            image["colorTint"] = list(tint) + [255]
        self.images.append(image)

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
                       angle=angle, tint=self.plan.get("tint"))

    def build(self):
        s = self.plan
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
                                 {"name": "title", "string": s["title"]},
                                 {"name": "titleText", "string": self.title_key}],
            "body": self.bodies, "image": self.images,
        }


def grid(rows, columns, skip=()):
    """Anchors in staggered rows: `rows` are heights, `columns` the x positions of even rows, each odd row
    shifted by half a column. `skip` lists (row, column) pairs left out."""
    step = columns[1] - columns[0]
    out = []
    for r, y in enumerate(rows):
        for c, x in enumerate(columns):
            x = x + (step / 2 if r % 2 else 0.0)
            if (r, c) in skip or x > -0.9:
                continue
            out.append((round(x, 3), y))
    return out


# The hero's half of each level. Anchors are rope targets (reach 2 m, the auto rope settles at 1.3 m). A
# person needs anchors close enough that holding the rope catches one at almost any moment: the levels are
# staggered grids of anchors, densest on level 0, with fewer anchors and more walls on the later levels. The
# hero starts asleep in the air, level with its first anchor, inside the first view; the first swing passes
# a star. Stars sit on the swings of at least two anchors. Two ways score: an anchor whose swing passes
# through the finish ring (it hangs 1.3-1.5 m from the ring's centre), and the portal low on the route,
# whose exit lies just above the ring so that the fall from it crosses the score sensor; the catapult pad
# catches a fall and launches the hero back up; the bottom is open (falling out resets the hero).
LEVELS = {
    0: dict(
        title="First swing", width=12.8, height=19.2, ring=(0.0, 14.0), divider=11.6,
        start=(-5.9, 11.4),
        anchors=grid([4.4, 5.8, 7.2, 8.6, 10.0, 11.4, 12.8, 14.2], [-5.4, -3.8, -2.2]),
        stars=[(-4.6, 10.1), (-3.0, 7.3), (-1.4, 4.5)],
        portal=((-5.4, 3.1), (-0.35, 15.9)),
        pad=(-3.0, 1.6),
        obstacles=[],
    ),
    1: dict(
        title="Zig-zag", width=12.8, height=21.6, ring=(0.0, 16.4), divider=14.0,
        start=(-6.0, 14.5),
        anchors=grid([4.0, 5.5, 7.0, 8.5, 10.0, 11.5, 13.0, 14.5, 16.0], [-5.6, -3.8, -2.0],
                     skip={(4, 1), (2, 1)}) + [(-1.2, 16.9)],
        stars=[(-4.7, 13.2), (-2.9, 10.2), (-4.7, 4.2), (-2.0, 2.7)],
        portal=((-5.6, 2.7), (-0.35, 18.3)),
        pad=(-3.8, 1.2),
        obstacles=[],
    ),
    2: dict(
        title="Long way down", width=14.4, height=24.0, ring=(0.0, 18.8), divider=16.4,
        start=(-5.4, 16.4),
        anchors=grid([3.6, 5.2, 6.8, 8.4, 10.0, 11.6, 13.2, 14.8, 16.4, 18.0], [-6.4, -4.4, -2.4],
                     skip={(4, 1), (2, 2), (5, 0), (3, 0), (7, 1), (6, 2)}),
        stars=[(-6.4, 15.1), (-3.4, 10.3), (-5.4, 3.9), (-2.4, 2.3), (-4.4, 5.5)],
        portal=((-6.4, 1.1), (-0.35, 20.7)),
        pad=(-4.4, 1.0),
        obstacles=[(-5.4, 11.6, 1.0, 0.3, -0.8)],
    ),
    # From level 3 on, each level adds something: gaps a hanging hero cannot bridge without pumping the
    # swing, walls that leave narrow passages, a portal entry hanging mid-level to drop into, anchors spaced for
    # rope-length play, stars off the easy line, a catapult pad under a long climb; the later levels are
    # taller and combine them. Each group of levels tints its wall tiles: ice blue, sea green, violet.
    3: dict(
        title="Off the line", tint=(150, 230, 255),
        width=15.2, height=29.6, ring=(0.0, 24.4), divider=22.0,
        start=(-5.9, 22.1),
        anchors=grid([3.6, 5.3, 7.0, 8.7, 10.4, 12.1, 13.8, 15.5, 17.2, 18.9, 20.6, 22.3, 24.0],
                     [-6.8, -4.6, -2.4], skip={(3, 0), (5, 2), (8, 1), (10, 0)}),
        # Stars between the swings and in the corners, away from the line of anchors.
        stars=[(-7.0, 20.6), (-1.3, 16.0), (-7.0, 12.0), (-1.3, 7.6), (-5.7, 2.6)],
        portal=((-6.8, 1.2), (-0.35, 26.3)),
        pad=(-3.5, 1.1),
        obstacles=[(-5.7, 17.9, 1.4, 0.3, -0.5), (-3.5, 9.4, 1.4, 0.3, 0.5)],
    ),
    4: dict(
        title="Long rope", tint=(150, 230, 255),
        width=15.2, height=28.0, ring=(0.0, 22.8), divider=20.4,
        start=(-5.9, 20.5),
        anchors=grid([3.6, 5.4, 7.2, 9.0, 10.8, 12.6, 14.4, 16.2, 18.0, 19.8, 21.6], [-6.8, -4.6, -2.4],
                     skip=set()),
        stars=[(-6.8, 18.9), (-2.4, 14.0), (-4.6, 9.6), (-6.8, 3.5), (-3.5, 2.6)],
        portal=((-6.8, 1.4), (-0.35, 24.7)),
        pad=(-4.6, 1.2),
        obstacles=[(-3.5, 11.7, 1.2, 0.3, 0.5)],
    ),
    5: dict(
        title="Needle and thread", tint=(150, 230, 255),
        width=16.0, height=32.8, ring=(0.0, 27.6), divider=25.2,
        start=(-6.2, 25.3),
        anchors=grid([3.6, 5.4, 7.2, 9.0, 10.8, 12.6, 14.4, 16.2, 18.0, 19.8, 21.6, 23.4, 25.2, 27.0],
                     [-7.2, -5.0, -2.8], skip={(2, 1), (4, 0), (5, 2), (7, 1), (9, 0), (11, 2)}),
        stars=[(-7.2, 23.6), (-2.0, 18.4), (-7.2, 13.4), (-2.0, 9.6), (-6.1, 4.6), (-3.9, 15.8)],
        portal=((-7.2, 1.2), (-0.35, 29.5)),
        pad=(-5.0, 1.3),
        obstacles=[(-6.6, 21.0, 1.3, 0.3, -0.2), (-2.4, 14.3, 1.4, 0.3, -0.2), (-6.6, 7.8, 1.2, 0.3, 0.3)],
    ),
    6: dict(
        title="Clockwork", tint=(170, 255, 200),
        width=16.0, height=32.0, ring=(0.0, 26.8), divider=24.4,
        start=(-6.2, 24.5),
        anchors=grid([3.6, 5.4, 7.2, 9.0, 10.8, 12.6, 14.4, 16.2, 18.0, 19.8, 21.6, 23.4, 25.2],
                     [-7.2, -5.0, -2.8], skip={(3, 1), (6, 0), (8, 2), (10, 1)}),
        stars=[(-3.9, 22.9), (-7.2, 18.0), (-2.8, 13.5), (-3.9, 8.2), (-2.8, 3.2), (-5.0, 15.6)],
        portal=((-7.2, 1.2), (-0.35, 28.7)),
        pad=(-5.0, 1.4),
        obstacles=[(-2.4, 19.0, 1.4, 0.3, 0.3)],
    ),
    7: dict(
        title="The long fall", tint=(170, 255, 200),
        width=16.0, height=31.2, ring=(0.0, 26.0), divider=23.6,
        start=(-6.2, 23.7),
        anchors=grid([3.6, 5.3, 7.0, 8.7, 10.4, 12.1, 13.8, 15.5, 17.2, 18.9, 20.6, 22.3, 24.0, 25.7],
                     [-7.2, -5.0, -2.8], skip={(4, 1), (5, 0), (6, 2), (9, 1), (11, 0)}),
        stars=[(-6.1, 12.4), (-1.7, 8.6), (-5.0, 4.0), (-3.9, 13.9), (-2.8, 3.0), (-7.2, 7.0)],
        portal=((-7.2, 1.2), (-0.35, 27.9)),
        pad=(-5.0, 1.2),
        obstacles=[(-6.6, 19.6, 1.3, 0.3, -0.2), (-1.2, 13.0, 1.0, 0.3, -0.3)],
    ),
    8: dict(
        title="Catapult", tint=(170, 255, 200),
        width=15.2, height=28.8, ring=(0.0, 23.6), divider=21.2,
        start=(-5.9, 21.3),
        anchors=grid([3.8, 5.5, 7.2, 8.9, 10.6, 12.3, 14.0, 15.7, 17.4, 19.1, 20.8, 22.5], [-6.8, -4.6, -2.4],
                     skip={(2, 1), (6, 0), (9, 2)}),
        stars=[(-4.6, 19.8), (-2.4, 12.6), (-6.8, 9.0), (-3.5, 3.6), (-5.7, 15.4)],
        portal=((-6.8, 1.2), (-0.35, 25.5)),
        # The pad sits under the thinned-out bottom of the level: its launch climbs what ropes barely do.
        pad=(-4.6, 1.4),
        obstacles=[(-2.0, 7.6, 1.6, 0.3, -0.4)],
    ),
    9: dict(
        title="Pump it", tint=(255, 160, 255),
        width=14.4, height=25.6, ring=(0.0, 20.4), divider=18.0,
        start=(-5.6, 18.1),
        anchors=grid([3.6, 5.25, 6.9, 8.55, 10.2, 11.85, 13.5, 15.15, 16.8, 18.45, 20.1], [-6.4, -4.3, -2.2],
                     skip={(8, 0)}),
        stars=[(-5.3, 16.8), (-3.1, 11.9), (-5.3, 6.2), (-2.0, 4.0), (-4.2, 8.6)],
        portal=((-6.4, 1.3), (-0.35, 22.3)),
        pad=(-4.2, 1.1),
        obstacles=[],
    ),
    10: dict(
        title="Through the needle", tint=(255, 160, 255),
        width=14.4, height=27.2, ring=(0.0, 22.0), divider=19.6,
        start=(-5.6, 19.7),
        anchors=grid([3.6, 5.2, 6.8, 8.4, 10.0, 11.6, 13.2, 14.8, 16.4, 18.0, 19.6, 21.2], [-6.4, -4.4, -2.4],
                     skip={(5, 1), (8, 2), (3, 2)}),
        stars=[(-3.4, 18.3), (-6.4, 13.0), (-2.4, 8.2), (-3.4, 4.4), (-4.4, 15.8)],
        # The portal's entry hangs in the middle of the level, between anchors: a drop into it has to be timed.
        portal=((-7.0, 10.0), (-0.35, 23.9)),
        pad=(-3.4, 1.2),
        obstacles=[(-2.4, 11.8, 1.2, 0.3, -0.4)],
    ),
    11: dict(
        title="Narrow way", tint=(255, 160, 255),
        width=14.4, height=26.4, ring=(0.0, 21.2), divider=18.8,
        start=(-5.6, 18.9),
        anchors=grid([3.4, 5.0, 6.6, 8.2, 9.8, 11.4, 13.0, 14.6, 16.2, 17.8, 19.4, 21.0], [-6.4, -4.4, -2.4],
                     skip={(4, 1), (7, 0), (2, 2)}),
        stars=[(-6.4, 17.5), (-2.4, 12.2), (-5.4, 7.4), (-2.4, 3.8), (-4.4, 10.3)],
        portal=((-6.4, 1.2), (-0.35, 23.1)),
        pad=(-4.4, 1.0),
        # Two shelves leave a passage a rope's swing wide between them and the walls.
        obstacles=[(-5.9, 15.6, 1.4, 0.3, -0.3), (-2.2, 9.0, 1.4, 0.3, -0.3)],
    ),
    12: dict(
        title="Summit", tint=(255, 160, 255),
        width=16.0, height=34.4, ring=(0.0, 29.2), divider=26.8,
        start=(-6.2, 26.9),
        anchors=grid([3.6, 5.4, 7.2, 9.0, 10.8, 12.6, 14.4, 16.2, 18.0, 19.8, 21.6, 23.4, 25.2, 27.0, 28.8],
                     [-7.2, -5.0, -2.8], skip={(3, 1), (6, 2), (8, 1), (10, 0)}),
        stars=[(-3.9, 25.4), (-7.2, 20.0), (-2.0, 15.6), (-3.9, 9.6), (-2.8, 6.4), (-5.0, 3.4)],
        portal=((-7.4, 13.5), (-0.35, 31.1)),
        pad=(-3.9, 1.3),
        obstacles=[(-2.4, 21.9, 1.4, 0.3, -0.3), (-6.8, 17.3, 1.2, 0.3, 0.3)],
    ),
    # The tutorial: one screen (the camera stays still), a swing from target_0 past x = -0.7, a throw to
    # target_1, whose swing passes through star_0_A on one side and the finish ring on the other. target_0
    # hangs low enough that the throw's peak is clearly nearer target_1 than any other anchor; target_3, out
    # of the throw's way, links target_0 to target_1 within rope reach for a player who swings on their own.
    999: dict(
        title="Tutorial", width=6.4, height=9.6, ring=(0.0, 5.6), divider=3.4,
        start=(-2.95, 4.0),
        anchors=[(-1.7, 4.0), (-0.9, 6.6), (-2.6, 2.6), (-2.7, 5.4)],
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
    scenes = [(entry["id"], entry["scene"], entry["title"]) for entry in manifest()]
    scenes.append((TUTORIAL, "level%d.json" % TUTORIAL, "ZRK,level_title,%d" % TUTORIAL))
    for number, file, title_key in scenes:
        if number not in LEVELS:
            sys.exit("make_levels.py: the manifest's level %d has no description here" % number)
        scene = Level(number, LEVELS[number], title_key).build()
        text = json.dumps(scene, indent=1, sort_keys=True) + "\n"
        with open(os.path.join(out, file), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
