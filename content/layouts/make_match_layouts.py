#!/usr/bin/env python3
"""Writes the match layouts: level_<N>.csb (the level screen: background, the node "gameLayer" as large as
the level with the particle systems the level world takes, the control panel with the joystick and the hint
arrow, the info panel, the exit button, "popupPanel") and WinMenu.csb (the match result). Run it after a
level changes size or stars; the .csb files are committed."""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "levels"))
import make_levels  # noqa: E402  (the level descriptions: sizes and stars)

# Per level of the manifest: its layout file, width and height (m) and number of stars per side.
LEVELS = {e["id"]: (e["layout"], make_levels.LEVELS[e["id"]]["width"], make_levels.LEVELS[e["id"]]["height"],
                    len(make_levels.LEVELS[e["id"]]["stars"])) for e in make_levels.manifest()}
WHITE = [244, 240, 255, 255]
# Night skies (img/back_level_<N>.png); the levels take them in turn.
BACKDROPS = 3

def text(name, s, size, pos, color=WHITE, anchor=None, glow=None, bold=False, key=None, **kw):
    n = {"type": "Text", "name": name, "text": s, "fontSize": size, "position": pos, "textColor": color}
    if key:  # the game shows the tables' text of this key; `s` is only the preview for the layout tools
        n["customProperty"] = "T[%s]" % key
    if bold: n["font"] = "fonts/DejaVuSans-Bold.ttf"
    if anchor: n["anchor"] = anchor
    if glow: n["glow"] = glow
    n.update(kw)
    return n

def particles(name, color, **kw):
    p = {"type": "ParticleSystem", "name": name, "frame": "img/particle.png", "totalParticles": 40,
         "duration": -1, "life": 0.8, "lifeVar": 0.3, "speed": 3, "speedVar": 2, "angle": 90, "angleVar": 180,
         "startSize": 3, "startSizeVar": 1, "endSize": 0.5, "startColor": color, "endColor": color[:3] + [0],
         "positionType": "free", "autoStart": False, "additive": True}
    p.update(kw)
    return p

def level(n, w, h, stars):
    W, H = round(w * 100), round(h * 100)
    back = {"type": "Node", "name": "imgBack", "size": [W, H], "children": [
        {"type": "ParticleSystem", "name": "twinkle", "frame": "img/spark.png", "position": [W / 2, H / 2],
         "posVar": [W / 2, H / 2], "totalParticles": 60, "duration": -1, "life": 3, "lifeVar": 1.5, "speed": 0,
         "startSize": 14, "startSizeVar": 8, "endSize": 0, "startColor": [255, 255, 255, 200],
         "endColor": [200, 180, 255, 0], "positionType": "grouped", "autoStart": True, "additive": True}]}
    game_children = [back,
        particles("head", [120, 255, 120, 255]),
        particles("enemy", [255, 90, 60, 255])]
    for i in range(stars):
        for side in "AB":
            # A star's sparkle lives in the level (its emitter's parent, the star image), so the camera's
            # moves do not drag it into a trail.
            game_children.append(particles("star_%d_%s" % (i, side), [255, 220, 90, 255], speed=2,
                                           positionType="relative"))
    game = {"type": "Node", "name": "gameLayer", "size": [W, H], "children": game_children}
    joystick = {"type": "Node", "name": "joystick", "anchor": [0.5, 0.5], "size": [200, 200], "visible": False,
                "position": [320, 300], "cascadeOpacity": True, "children": [
        {"type": "Sprite", "name": "ring", "frame": "img/joy_ring.png", "position": [100, 100], "opacity": 170},
        {"type": "Node", "name": "up_down", "anchor": [0.5, 0.5], "size": [200, 200], "position": [100, 100],
         "children": [
            {"type": "Sprite", "name": "up", "frame": "img/joy_up.png", "position": [100, 200]},
            {"type": "Sprite", "name": "down", "frame": "img/joy_down.png", "position": [100, 0]}]},
        {"type": "Sprite", "name": "stick", "frame": "img/joy_stick.png", "position": [100, 100]}]}
    hint = {"type": "Node", "name": "hint", "visible": False, "children": [
        {"type": "Sprite", "name": "arrow", "frame": "img/hint.png", "rotation": -90, "position": [-24, 0]}]}
    control = {"type": "Panel", "name": "controlPanel", "size": [640, 960], "touchEnabled": True,
               "swallowTouches": True, "cascadeOpacity": True,
               "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0},
               "children": [joystick, hint]}
    info = {"type": "Widget", "name": "panelInfo", "size": [640, 140], "cascadeOpacity": True,
            "layout": {"stretchWidth": True, "left": 0, "right": 0, "top": 0},
            "children": [
        {"type": "ImageView", "name": "infoBack", "frame": "img/panel.png", "scale9": [30, 30, 30, 30],
         "size": [640, 140], "anchor": [0, 0], "opacity": 150,
         "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}},
        text("namePlayer", "You", 24, [30, 100], [170, 255, 170, 255], anchor=[0, 0.5], bold=True,
             key="ZRK,match,you", layout={"left": 30, "top": 24}),
        # Each racer's rating wears the rating's mark, so the figures read as ratings.
        {"type": "ImageView", "name": "ratingIconPlayer", "frame": "img/pvp_icon.png", "position": [43, 62],
         "scale": 0.36, "layout": {"left": 30, "top": 63}},
        text("ratingPlayer", "0", 20, [64, 62], anchor=[0, 0.5], layout={"left": 64, "top": 64}),
        text("score", "0-0", 48, [320, 95], glow=[176, 77, 255, 255], bold=True,
             layout={"percentPosition": [0.5, None], "top": 12}),
        text("time", "3:00", 26, [320, 38], layout={"percentPosition": [0.5, None], "top": 84}),
        text("nameEnemy", "Rival", 24, [610, 100], [255, 160, 140, 255], anchor=[1, 0.5], bold=True,
             key="ZRK,match,rival", layout={"right": 30, "top": 24}),
        {"type": "ImageView", "name": "ratingIconEnemy", "frame": "img/pvp_icon.png", "position": [597, 62],
         "scale": 0.36, "layout": {"right": 30, "top": 63}},
        text("ratingEnemy", "0", 20, [576, 62], anchor=[1, 0.5], layout={"right": 64, "top": 64})]}
    exit_button = {"type": "ImageView", "name": "exitButton", "frame": "img/exit.png", "touchEnabled": True,
                   "position": [60, 60], "layout": {"left": 20, "bottom": 20}}
    popup = {"type": "Widget", "name": "popupPanel", "size": [640, 960],
             "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}}
    background = {"type": "ImageView", "name": "background", "frame": "img/back_level_%d.png" % (n % BACKDROPS),
                  "anchor": [0, 0], "size": [640, 960],
                  "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}}
    root = {"type": "Widget", "name": "level_%d" % n, "size": [640, 960],
            "children": [background, game, control, info, exit_button, popup]}
    return {"format": 1, "root": root}

def panel(name, x, color, title, key):
    rings = [{"type": "Sprite", "name": "ring_menu_%d" % i, "frame": "img/ring_menu.png",
              "position": [15 + 60 * i, 300]} for i in (1, 2, 3)]
    return {"type": "Widget", "name": name, "size": [270, 420], "anchor": [0.5, 0.5], "position": [x, 520],
            "children": [
        {"type": "ImageView", "name": "back", "frame": "img/panel.png", "scale9": [30, 30, 30, 30], "size": [270, 420],
         "anchor": [0, 0], "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}},
        text("name" + title, title, 28, [135, 370], color, bold=True, key="ZRK,match," + key,
             layout={"percentPosition": [0.5, None], "top": 30}),
        {"type": "Sprite", "name": "winner", "frame": "img/winner.png", "position": [135, 470], "visible": False},
        text("win", "WIN", 36, [135, 200], [120, 255, 120, 255], glow=[60, 200, 60, 255], bold=True, visible=False,
             key="ZRK,match,win"),
        text("lose", "LOSE", 36, [135, 200], [255, 110, 90, 255], bold=True, visible=False, key="ZRK,match,lose"),
        {"type": "Sprite", "name": "lvl_back", "frame": "img/lvl_back.png", "position": [135, 120], "children": [
            text("lvlWin", "\u25b2", 18, [18, 24], [120, 255, 120, 255], visible=False),
            text("lvlLose", "\u25bc", 18, [18, 24], [255, 110, 90, 255], visible=False)]},
        text("rating" + title, "", 26, [135, 120], WHITE, bold=True),
        text("time" + title, "", 24, [135, 250], WHITE, visible=False)] + rings}

def money_item(name, frame):
    return {"type": "Widget", "name": name, "size": [150, 60], "children": [
        {"type": "Sprite", "name": "icon", "frame": frame, "position": [30, 30]},
        text("goldLabel", "0", 28, [95, 30], [255, 220, 90, 255], bold=True)]}

win_menu = {"format": 1, "fps": 60, "root": {"type": "Widget", "name": "WinMenu", "size": [640, 960], "children": [
    {"type": "Panel", "name": "panelBack", "size": [640, 960], "backgroundColor": [10, 6, 30], "backgroundOpacity": 170,
     "touchEnabled": True,
     "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}},
    {"type": "Widget", "name": "panels", "size": [640, 960], "anchor": [0.5, 0.5], "cascadeOpacity": True,
     "layout": {"percentPosition": [0.5, 0.5]}, "children": [
        panel("panelPlayer", 170, [170, 255, 170, 255], "Player", "player"),
        panel("panelEnemy", 470, [255, 160, 140, 255], "Enemy", "enemy"),
        {"type": "Widget", "name": "panelMoney", "size": [400, 80], "anchor": [0.5, 0.5], "position": [320, 230],
         "children": [{"type": "ListView", "name": "list", "direction": "horizontal", "size": [300, 60],
                       "anchor": [0.5, 0.5], "position": [200, 40], "scrollBar": False,
                       "children": [money_item("winPanel", "img/gold.png"), money_item("scorePanel", "img/ring.png")]}]},
        text("tapHint", "Tap to continue", 22, [320, 150], [200, 190, 230, 255], key="ZRK,match,tap_hint")]}]},
    "animations": {"in": {"from": 0, "to": 20}},
    "timelines": [{"target": "panels", "property": "opacity",
                   "frames": [{"frame": 0, "value": 0, "ease": "sineOut"}, {"frame": 20, "value": 255}]},
                  {"target": "panels", "property": "scale",
                   "frames": [{"frame": 0, "value": 0.8, "ease": "backOut"}, {"frame": 20, "value": 1}]}]}

def dump(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")

for n, (file, w, h, s) in LEVELS.items():
    dump(os.path.join(HERE, file), level(n, w, h, s))
dump(os.path.join(HERE, "WinMenu.csb"), win_menu)
