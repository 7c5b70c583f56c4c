#!/usr/bin/env python3
"""Writes the tutorial layouts: level_999.csb (the game tutorial: the background, the node "gameLayer" as large
as the one-screen practice level with the particle systems the level world takes, the pulsing touch hint on
the level, the control panel with the joystick, the text bubble "imageBubble" and the arrow "hint"; animation
"touchHint") and Tutorial.csb (the tour of the main menu: "panelBack", the tap catcher over the whole
screen). The .csb files are committed; run this after changing it."""
import json
import os


HERE = os.path.dirname(os.path.abspath(__file__))
STRETCH = {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}
# The practice level is 6.4 m x 9.6 m: one design screen.
W, H = 640, 960
WHITE = [244, 240, 255, 255]


def text(name, s, size, pos, color=WHITE, **kw):
    n = {"type": "Text", "name": name, "text": s, "fontSize": size, "position": pos, "textColor": color}
    n.update(kw)
    return n


def particles(name, color, **kw):
    p = {"type": "ParticleSystem", "name": name, "frame": "img/particle.png", "totalParticles": 40,
         "duration": -1, "life": 0.8, "lifeVar": 0.3, "speed": 3, "speedVar": 2, "angle": 90, "angleVar": 180,
         "startSize": 3, "startSizeVar": 1, "endSize": 0.5, "startColor": color, "endColor": color[:3] + [0],
         "positionType": "free", "autoStart": False, "additive": True}
    p.update(kw)
    return p


def level_999():
    back = {"type": "Node", "name": "imgBack", "size": [W, H], "children": [
        {"type": "ParticleSystem", "name": "twinkle", "frame": "img/spark.png", "position": [W / 2, H / 2],
         "posVar": [W / 2, H / 2], "totalParticles": 30, "duration": -1, "life": 3, "lifeVar": 1.5, "speed": 0,
         "startSize": 14, "startSizeVar": 8, "endSize": 0, "startColor": [255, 255, 255, 200],
         "endColor": [200, 180, 255, 0], "positionType": "grouped", "autoStart": True, "additive": True}]}
    # On the level, above its sprites, in open space on the hero's side.
    touch_hint = {"type": "Sprite", "name": "touchHint", "frame": "img/touch_hint.png", "position": [200, 330],
                  "zOrder": 10, "visible": False}
    # A widget, so that the layout pass keeps the one-screen level in the middle of taller screens.
    game = {"type": "Widget", "name": "gameLayer", "size": [W, H], "anchor": [0.5, 0.5],
            "layout": {"percentPosition": [0.5, 0.5]},
            "children": [back, particles("head", [120, 255, 120, 255]),
                         particles("star_0_A", [255, 220, 90, 255], speed=2), touch_hint]}
    joystick = {"type": "Node", "name": "joystick", "anchor": [0.5, 0.5], "size": [200, 200], "visible": False,
                "position": [320, 300], "cascadeOpacity": True, "children": [
        {"type": "Sprite", "name": "ring", "frame": "img/joy_ring.png", "position": [100, 100], "opacity": 170},
        # The practice rope sets its own length: the length buttons stay hidden, as with the automatic rope.
        {"type": "Node", "name": "up_down", "anchor": [0.5, 0.5], "size": [200, 200], "position": [100, 100],
         "visible": False, "children": [
            {"type": "Sprite", "name": "up", "frame": "img/joy_up.png", "position": [100, 200]},
            {"type": "Sprite", "name": "down", "frame": "img/joy_down.png", "position": [100, 0]}]},
        {"type": "Sprite", "name": "stick", "frame": "img/joy_stick.png", "position": [100, 100]}]}
    control = {"type": "Panel", "name": "controlPanel", "size": [W, H], "touchEnabled": True,
               "swallowTouches": True, "cascadeOpacity": True, "layout": STRETCH,
               "children": [joystick]}
    bubble = {"type": "ImageView", "name": "imageBubble", "frame": "img/bubble.png", "scale9": [30, 30, 30, 30],
              "size": [560, 100], "anchor": [0.5, 1], "position": [320, 930], "opacity": 235,
              "cascadeOpacity": True, "layout": {"percentPosition": [0.5, None], "top": 30},
              "children": [
        text("labelText", "", 28, [280, 50], [28, 20, 80, 255], hAlign="center",
             layout={"percentPosition": [0.5, 0.5]})]}
    hint = {"type": "Node", "name": "hint", "visible": False, "children": [
        # The arrow points along the node's x axis, its tip just short of the node's origin.
        {"type": "Sprite", "name": "arrow", "frame": "img/hint.png", "rotation": -90, "position": [-60, 0]}]}
    background = {"type": "ImageView", "name": "background", "frame": "img/back_level_0.png",
                  "anchor": [0, 0], "size": [W, H], "layout": STRETCH}
    # Above everything, the arrow (z 1000) included: the question before skipping the tutorial opens here.
    popup = {"type": "Widget", "name": "popupPanel", "size": [W, H], "zOrder": 2000, "layout": STRETCH}
    root = {"type": "Widget", "name": "level_999", "size": [W, H],
            "children": [background, game, control, bubble, hint, popup]}
    pulse = [{"frame": 0, "value": 0.7, "ease": "sineOut"}, {"frame": 45, "value": 1.15}, {"frame": 60, "value": 1.15}]
    fade = [{"frame": 0, "value": 255, "ease": "sineIn"}, {"frame": 45, "value": 40}, {"frame": 60, "value": 0}]
    return {"format": 1, "fps": 60, "root": root,
            "animations": {"touchHint": {"from": 0, "to": 60}},
            "timelines": [{"target": "touchHint", "property": "scale", "frames": pulse},
                          {"target": "touchHint", "property": "opacity", "frames": fade}]}


def tutorial():
    panel = {"type": "Panel", "name": "panelBack", "size": [W, H], "backgroundColor": [10, 6, 30],
             "backgroundOpacity": 90, "touchEnabled": True, "swallowTouches": True, "layout": STRETCH}
    return {"format": 1, "root": {"type": "Widget", "name": "Tutorial", "size": [W, H], "children": [panel]}}


def dump(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


dump(os.path.join(HERE, "level_999.csb"), level_999())
dump(os.path.join(HERE, "Tutorial.csb"), tutorial())
