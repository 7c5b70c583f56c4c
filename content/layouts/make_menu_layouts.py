#!/usr/bin/env python3
"""Writes the menu layouts: MainMenu.csb (top bar, the level pages with one constellation per playable level
of the level manifest and a placeholder page for every step of its rating table still without a level, arrows, rings and ratings boxes, play, top and replay
buttons, bottom bar, "popupPanel") and ConnectionMenu.csb (the waiting screen with its exit button). The
stars of a constellation (the manifest's "constellation") sit on the stars of its picture
img/zodiac_<N>.png. Run it after the manifest changes; the .csb files are committed."""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
WHITE = [244, 240, 255, 255]
GOLD = [255, 211, 77, 255]
VIOLET = [176, 77, 255, 255]
BOLD = "fonts/DejaVuSans-Bold.ttf"
with open(os.path.join(HERE, "..", "levels", "levels.json"), encoding="utf-8") as _f:
    _MANIFEST = json.load(_f)
# Star centres of each picture (340 x 340 points, y down), in star order: the same as the art draws them.
CONSTELLATIONS = {level["id"]: [tuple(p) for p in level["constellation"]] for level in _MANIFEST["levels"]}
LEVEL_PAGES = len(_MANIFEST["ratingTable"])  # one page per entry of the rating table
PAGE = (640, 520)         # a level page
PICTURE, SPREAD = 340, 1.3
STICK_LENGTH = 64         # img/stick.png is 8 x 64, vertical


def text(name, s, size, pos, color=WHITE, anchor=None, glow=None, bold=False, **kw):
    n = {"type": "Text", "name": name, "text": s, "fontSize": size, "position": pos, "textColor": color}
    if s.startswith("T["):  # a text of the tables, looked up when the layout loads
        n["text"], n["customProperty"] = "", s
    if bold:
        n["font"] = BOLD
    if anchor:
        n["anchor"] = anchor
    if glow:
        n["glow"] = glow
    n.update(kw)
    return n


def image(name, frame, pos, **kw):
    n = {"type": "ImageView", "name": name, "frame": frame, "position": pos}
    n.update(kw)
    return n


def page_point(x, y):
    cx, cy = PAGE[0] / 2, PAGE[1] / 2
    return [round(cx + SPREAD * (x - PICTURE / 2), 1), round(cy + SPREAD * (PICTURE / 2 - y), 1)]


def constellation_page(level):
    stars = [page_point(x, y) for x, y in CONSTELLATIONS[level]]
    children = [{"type": "Sprite", "name": "zodiac", "frame": f"img/zodiac_{level}.png",
                 "position": [PAGE[0] / 2, PAGE[1] / 2], "scale": SPREAD}]
    # Line k leads from star k - 1 to star k; lines go under the stars.
    for k in range(1, len(stars)):
        (x0, y0), (x1, y1) = stars[k - 1], stars[k]
        dx, dy = x1 - x0, y1 - y0
        children.append({"type": "Node", "name": f"stick_{k}", "position": [(x0 + x1) / 2, (y0 + y1) / 2],
                         "children": [{"type": "Sprite", "name": "stick", "frame": "img/stick.png",
                                       "rotation": round(math.degrees(math.atan2(dx, dy)), 2),
                                       "scale": [0.6, round(math.hypot(dx, dy) / STICK_LENGTH, 3)],
                                       "opacity": 220}]})
    for k, p in enumerate(stars):
        children.append({"type": "Node", "name": f"star_{k}", "position": p,
                         "children": [{"type": "Sprite", "name": "star", "frame": "img/star.png"}]})
    return {"type": "Widget", "name": f"level_{level}", "size": list(PAGE),
            "children": [{"type": "Node", "name": "zodiac", "size": list(PAGE), "children": children}]}


def placeholder_page(level):
    return {"type": "Widget", "name": f"level_{level}", "size": list(PAGE), "children": [
        {"type": "Sprite", "name": "mist", "frame": "img/zodiac_0.png", "position": [PAGE[0] / 2, PAGE[1] / 2],
         "scale": SPREAD, "opacity": 40, "color": [120, 110, 200]},
        text("soon", "T[ZRK,ui,coming_soon]", 30, [PAGE[0] / 2, PAGE[1] / 2], color=[200, 190, 255, 255],
             maxWidth=440, hAlign="center")]}


def button(name, frame, pos, **kw):
    return image(name, frame, pos, touchEnabled=True, **kw)


def main_menu():
    top = {"type": "Widget", "name": "topPanel", "anchor": [0, 1], "size": [640, 120],
           "layout": {"left": 0, "top": 0}, "children": [
               image("nameBack", "img/name_back.png", [160, 64], scale9=[24, 20, 24, 20], size=[280, 64]),
               text("nameLabel", "", 28, [160, 64], touchEnabled=True, maxWidth=260),
               image("ratingIcon", "img/pvp_icon.png", [352, 64], scale=0.6),
               text("lvlLabel", "0", 30, [380, 64], anchor=[0, 0.5], bold=True),
               text("goldLabel", "0", 32, [560, 64], color=GOLD, anchor=[1, 0.5], bold=True),
               image("goldIcon", "img/gold.png", [592, 64])]}
    pages = [constellation_page(n) if n in CONSTELLATIONS else placeholder_page(n) for n in range(LEVEL_PAGES)]
    central = {"type": "Widget", "name": "centralPanel", "anchor": [0.5, 0.5], "size": [640, 720],
               "layout": {"percentPosition": [0.5, 0.5]}, "children": [
                   text("levelNameLabel", "", 44, [320, 690], bold=True, glow=VIOLET),
                   {"type": "ListView", "name": "levelList", "direction": "horizontal", "position": [0, 150],
                    "size": list(PAGE), "touchEnabled": False, "scrollBar": False, "children": pages},
                   button("arrowLeft", "img/arrow_left.png", [44, 410]),
                   button("arrowRight", "img/arrow_right.png", [596, 410]),
                   {"type": "Widget", "name": "rings", "anchor": [0.5, 0.5], "size": [200, 56],
                    "position": [320, 118], "children": [
                        image("ringsBack", "img/panel.png", [100, 28], scale9=[24, 24, 24, 24], size=[200, 56],
                              children=[image("ringIcon", "img/ring_menu.png", [32, 28], scale=0.8),
                                        text("count", "0 / 0", 28, [118, 28], bold=True)])]},
                   {"type": "Widget", "name": "ratings", "anchor": [0.5, 0.5], "size": [200, 56],
                    "position": [320, 118], "children": [
                        image("ratingsBack", "img/panel.png", [100, 28], scale9=[24, 24, 24, 24], size=[200, 56],
                              children=[image("lockIcon", "img/pvp_icon.png", [32, 28], scale=0.55),
                                        text("count", "0+", 28, [118, 28], bold=True)])]},
                   button("serverButton", "img/button_green.png", [320, 44], scale9=[40, 40, 40, 40],
                          size=[260, 84], children=[
                              image("pvp_icon", "img/pvp_icon.png", [34, 44], scale=0.5),
                              text("label", "T[ZRK,ui,play]", 36, [130, 44], bold=True, maxWidth=240)]),
                   button("replayButton", "img/replay.png", [96, 44], scale=0.8),
                   button("topButton", "img/top.png", [544, 44], scale=0.8),
                   # Where play stands on an open level: the rating a locked level needs.
                   text("lockedLabel", "", 22, [320, 44], maxWidth=320, hAlign="center", visible=False)]}
    bottom = {"type": "Widget", "name": "bottomPanel", "anchor": [0, 0], "size": [640, 120],
              "layout": {"left": 0, "bottom": 0}, "children": [
                  image("bottomBack", "img/panel.png", [320, 60], scale9=[24, 24, 24, 24], size=[620, 108],
                        opacity=150),
                  # The popups' buttons stand in the order of their ids (1, 3, 4), which is the way the
                  # popups slide; the home button, with the current skin, plays.
                  button("inventoryButton", "img/inventory.png", [80, 60]),
                  button("ratingsButton", "img/ratings.png", [240, 60]),
                  button("settingsButton", "img/settings.png", [400, 60]),
                  button("homeButton", "img/skin_0.png", [560, 60], scale=1.3),
                  image("homeRing", "img/ring_menu.png", [560, 60], scale=2.0, opacity=120)]}
    root = {"type": "Widget", "name": "MainMenu", "size": [640, 960], "children": [
        image("background", "img/back_menu.png", [320, 480], anchor=[0.5, 0.5],
              layout={"percentPosition": [0.5, 0.5], "percentSize": [1, 1]}),
        {"type": "Panel", "name": "panelBack", "size": [640, 960],
         "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0},
         "children": [top, central, bottom]},
        {"type": "Widget", "name": "popupPanel", "size": [640, 960],
         "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}}]}
    return {"format": 1, "root": root}


def connection_menu():
    root = {"type": "Widget", "name": "ConnectionMenu", "size": [640, 960], "children": [
        image("background", "img/back_menu.png", [320, 480], anchor=[0.5, 0.5],
              layout={"percentPosition": [0.5, 0.5], "percentSize": [1, 1]}),
        {"type": "Panel", "name": "panelBack", "size": [640, 960],
         "layout": {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0},
         "children": [
             image("spinner", "img/loading.png", [320, 520], layout={"percentPosition": [0.5, 0.54]}),
             text("searchText", "T[ZRK,ui,search]", 30, [320, 420], maxWidth=560, hAlign="center",
                  layout={"percentPosition": [0.5, 0.44]}),
             button("exitButton", "img/exit.png", [60, 900], layout={"left": 20, "top": 20})]}]}
    return {"format": 1, "root": root, "fps": 60, "animations": {"spin": {"from": 0, "to": 60}},
            "timelines": [{"target": "spinner", "property": "rotation",
                           "frames": [{"frame": 0, "value": 0}, {"frame": 60, "value": 360}]}]}


def write(name, layout):
    with open(os.path.join(HERE, name), "w") as out:
        json.dump(layout, out, indent=1, ensure_ascii=False)
        out.write("\n")


if __name__ == "__main__":
    write("MainMenu.csb", main_menu())
    write("ConnectionMenu.csb", connection_menu())
