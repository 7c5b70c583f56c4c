#!/usr/bin/env python3
"""Writes the main menu's popups: RatingMenu.csb, RatingRow.csb, LoadingAnim.csb (the leaderboard),
SettingsMenu.csb (the settings), InventoryMenu.csb, InventoryRow.csb, InventoryDiv.csb (the skins), LeaveMatch.csb
(the question before leaving a running match), SkipTutorial.csb (the same before skipping the tutorial). Every popup
has the dimmed background "panelBack" and the window "window" whose child "slide" moves in the four slides
"RightIn", "LeftIn", "RightOut", "LeftOut" (0.4 s each). Run it after changing a popup; the .csb files are
committed."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
WHITE = [244, 240, 255, 255]
SOFT = [200, 190, 240, 255]
GOLD = [255, 214, 110, 255]
BOLD = "fonts/DejaVuSans-Bold.ttf"
STRETCH = {"stretchWidth": True, "stretchHeight": True, "left": 0, "right": 0, "bottom": 0, "top": 0}
SLIDE = 700
# Frame ranges of the slides (60 fps); each lasts 24 frames, well inside the popups' 0.8 s.
SLIDES = {"RightIn": (0, 24, SLIDE, 0), "LeftIn": (30, 54, -SLIDE, 0),
          "RightOut": (60, 84, 0, SLIDE), "LeftOut": (90, 114, 0, -SLIDE)}


def text(name, s, font_size, pos, color=WHITE, anchor=None, bold=False, key=None, **kw):
    n = {"type": "Text", "name": name, "text": s, "fontSize": font_size, "position": pos, "textColor": color}
    if bold: n["font"] = BOLD
    if anchor: n["anchor"] = anchor
    if key: n["customProperty"] = "T[ZRK,%s]" % key
    n.update(kw)
    return n


def sprite(name, frame, pos, **kw):
    n = {"type": "Sprite", "name": name, "frame": frame, "position": pos}
    n.update(kw)
    return n


def image(name, frame, pos, size, **kw):
    n = {"type": "ImageView", "name": name, "frame": frame, "position": pos, "size": size}
    n.update(kw)
    return n


def slide_timelines():
    frames_pos, frames_dim = [], []
    for name, (a, b, x0, x1) in SLIDES.items():
        ease = "quadOut" if name.endswith("In") else "quadIn"
        frames_pos += [{"frame": a, "value": [x0, 0], "ease": ease}, {"frame": b, "value": [x1, 0]}]
        o0, o1 = (0, 255) if name.endswith("In") else (255, 0)
        frames_dim += [{"frame": a, "value": o0}, {"frame": b, "value": o1}]
    return [{"target": "slide", "property": "position", "frames": frames_pos},
            {"target": "panelBack", "property": "opacity", "frames": frames_dim}]


def popup(name, size, title_key, children, extra_root=()):
    w, h = size
    window = {"type": "Widget", "name": "window", "size": [w, h], "anchor": [0.5, 0.5],
              "layout": {"percentPosition": [0.5, 0.5]}, "children": [
        {"type": "Widget", "name": "slide", "size": [w, h], "cascadeOpacity": True, "children": [
            # The panel art is translucent: an opaque fill behind it keeps the menu from showing through.
            {"type": "Panel", "name": "windowFill", "size": [w - 12, h - 12], "position": [6, 6],
             "backgroundColor": [18, 16, 52], "backgroundOpacity": 240},
            # Takes the taps that miss the window's parts, so that only the dimmed area around closes it.
            image("windowBack", "img/panel.png", [0, 0], [w, h], anchor=[0, 0], scale9=[30, 30, 30, 30],
                  touchEnabled=True),
            text("title", "", 34, [w / 2, h - 46], GOLD, bold=True, key=title_key),
        ] + children}]}
    root = {"type": "Widget", "name": name, "size": [640, 960], "children": [
        {"type": "Panel", "name": "panelBack", "size": [640, 960], "backgroundColor": [10, 6, 30],
         "backgroundOpacity": 170, "touchEnabled": True, "layout": STRETCH},
        window] + list(extra_root)}
    return {"format": 1, "fps": 60, "root": root,
            "animations": {k: {"from": v[0], "to": v[1]} for k, v in SLIDES.items()},
            "timelines": slide_timelines()}


def rating_menu():
    w, h = 600, 740
    children = [
        text("boardLabel", "", 24, [w / 2, h - 92], SOFT),
        {"type": "Widget", "name": "globalBtn", "size": [10, 10], "visible": False},
        {"type": "Widget", "name": "friendsBtn", "size": [10, 10], "visible": False},
        {"type": "ListView", "name": "list", "size": [560, 510], "position": [20, 110], "itemMargin": 6,
         "scrollBar": False, "bounce": True, "visible": False},
        {"type": "Node", "name": "loading", "file": "LoadingAnim.csb", "position": [w / 2, 400]},
        text("stateLabel", "", 24, [w / 2, 270], SOFT, maxWidth=500, hAlign="center", visible=False),
        {"type": "Widget", "name": "ownPanel", "size": [560, 80], "position": [20, 20], "visible": False,
         "children": [
            image("ownBack", "img/panel_light.png", [0, 0], [560, 80], anchor=[0, 0], scale9=[30, 30, 30, 30]),
            text("ownLabel", "", 26, [280, 40], WHITE, bold=True)]},
    ]
    return popup("RatingMenu", (w, h), "popup,rating_title", children)


def loading_anim():
    root = sprite("loading", "img/loading.png", [0, 0])
    return {"format": 1, "fps": 60, "root": root, "animations": {"spin": {"from": 0, "to": 60}},
            "timelines": [{"target": "", "property": "rotation",
                           "frames": [{"frame": 0, "value": 0}, {"frame": 60, "value": 360}]}]}


def rating_row():
    w, h = 560, 76
    backs = [image(n, f, [w / 2, h / 2], [w, h], scale9=[30, 30, 30, 30], visible=False)
             for n, f in (("back", "img/row_back.png"), ("back_1", "img/row_back_gold.png"),
                          ("back_2", "img/row_back_silver.png"), ("back_3", "img/row_back_bronze.png"))]
    badges = [sprite(n, f, [44, h / 2], visible=False)
              for n, f in (("lvl", "img/badge.png"), ("lvl_1", "img/badge_gold.png"),
                           ("lvl_2", "img/badge_silver.png"), ("lvl_3", "img/badge_bronze.png"))]
    panel = {"type": "Widget", "name": "panelBack", "size": [w, h], "children": backs + badges + [
        # The place stands beside the badge or medal, not over it.
        text("placePlayer", "1.", 22, [80, h / 2], WHITE, anchor=[0, 0.5], hAlign="left", bold=True,
             outline={"color": [20, 16, 50, 255], "size": 2}),
        text("namePlayer", "", 24, [166, h / 2], WHITE, anchor=[0, 0.5], hAlign="left"),
        text("ratingPlayer", "", 24, [w - 24, h / 2], GOLD, anchor=[1, 0.5], hAlign="right", bold=True),
        text("timePlayer", "", 24, [w - 24, h / 2], GOLD, anchor=[1, 0.5], hAlign="right", bold=True)]}
    return {"format": 1, "root": {"type": "Widget", "name": "RatingRow", "size": [w, h], "children": [panel]}}


def settings_menu():
    w, h = 600, 740
    name_row = image("nameEditBack", "img/name_back.png", [w / 2, h - 150], [440, 72], scale9=[24, 24, 24, 24],
                     cascadeOpacity=False, children=[
        dict(text("nameLabel", "", 30, [210, 36], WHITE, bold=True, hAlign="center"), size=[360, 40]),
        {"type": "TextField", "name": "nameEdit", "size": [360, 40], "position": [210, 36], "visible": False,
         "touchEnabled": False, "fontSize": 30},
        sprite("pencil", "img/pencil.png", [414, 36])])
    hint = text("nameHint", "", 20, [w / 2, h - 206], SOFT, key="popup,name_hint")
    buttons = []
    grid = [("music", "img/music.png", "ui,music"), ("sound", "img/sound.png", "ui,sound"),
            ("language", "img/lang_en.png", "popup,language"), ("help", "img/help.png", "ui,help"),
            ("fb", "img/fb_off.png", "popup,social"), ("gp", "img/gp_off.png", "popup,game_service")]
    for i, (name, frame, key) in enumerate(grid):
        col, row = i % 3, i // 3
        x, y = 110 + col * 190, h - 300 - row * 175
        buttons.append(image(name, "img/panel_light.png", [x, y], [124, 124], scale9=[30, 30, 30, 30],
                             children=[sprite("icon", frame, [62, 62])]))
        buttons.append(text(name + "Label", "", 20, [x, y - 80], SOFT, key=key))
    rope = image("rope_control", "img/check_box.png", [70, 106], [48, 48],
                 children=[sprite("v", "img/check.png", [24, 24])])
    rope_label = text("ropeLabel", "", 24, [110, 106], WHITE, anchor=[0, 0.5], hAlign="left", key="ui,auto_rope")
    rope_hint = text("ropeHint", "", 18, [110, 70], SOFT, anchor=[0, 0.5], hAlign="left", key="popup,rope_hint")
    edit_finish = {"type": "Panel", "name": "panelEditFinish", "size": [640, 960], "touchEnabled": True,
                   "layout": STRETCH}
    return popup("SettingsMenu", (w, h), "ui,settings",
                 [name_row, hint] + buttons + [rope, rope_label, rope_hint], extra_root=[edit_finish])


def inventory_menu():
    w, h = 600, 740
    children = [
        sprite("goldIcon", "img/gold.png", [w / 2 - 60, h - 96]),
        text("goldLabel", "0", 26, [w / 2 - 32, h - 96], GOLD, anchor=[0, 0.5], hAlign="left", bold=True),
        {"type": "ListView", "name": "list", "size": [560, 590], "position": [20, 24], "itemMargin": 8,
         "scrollBar": False, "bounce": True},
    ]
    return popup("InventoryMenu", (w, h), "ui,inventory", children)


def inventory_row():
    w, h = 560, 176
    children = []
    for i in (1, 2, 3):
        x = 93 + (i - 1) * 187
        children.append(image("back_points_%d" % i, "img/back_points1.png", [x, h / 2], [160, 160],
                              visible=False, children=[
            # The rating a skin needs wears the rating's own mark (the rings' one would read as rings).
            sprite("ring", "img/pvp_icon.png", [44, 26], scale=0.4),
            # Skins are priced in gold, the one currency, with the gold icon shown everywhere.
            sprite("gold", "img/gold.png", [44, 26], scale=0.5),
            sprite("select", "img/select.png", [136, 136]),
            text("price", "", 22, [64, 26], WHITE, anchor=[0, 0.5], hAlign="left", bold=True)]))
        children.append(sprite("spriteItem_%d" % i, "img/skin_0.png", [x, h / 2 + 12], scale=1.4, visible=False))
    panel = {"type": "Widget", "name": "panelBack", "size": [w, h], "children": children}
    return {"format": 1, "root": {"type": "Widget", "name": "InventoryRow", "size": [w, h], "children": [panel]}}


def inventory_div():
    w, h = 560, 28
    panel = {"type": "Widget", "name": "panelBack", "size": [w, h], "children": [
        image("line", "img/white.png", [w / 2, h / 2], [480, 2], opacity=70)]}
    return {"format": 1, "root": {"type": "Widget", "name": "InventoryDiv", "size": [w, h], "children": [panel]}}


def question(name, title_key, text_key, leave_key, stay_key):
    """A question asked before the player leaves a screen: a title, what leaving costs, and two buttons."""
    w, h = 540, 380
    def button(name, key, x):
        return image(name, "img/panel_light.png", [x, 78], [220, 84], scale9=[30, 30, 30, 30], children=[
            dict(text("label", "", 28, [110, 42], WHITE, bold=True, key=key), size=[200, 40])])
    children = [
        text("message", "", 24, [w / 2, h / 2 + 14], SOFT, key=text_key, maxWidth=480, hAlign="center"),
        button("leaveButton", leave_key, w / 2 - 130),
        button("stayButton", stay_key, w / 2 + 130),
    ]
    return popup(name, (w, h), title_key, children)


def leave_match():
    return question("LeaveMatch", "popup,leave_title", "popup,leave_text", "popup,leave", "popup,stay")


def skip_tutorial():
    return question("SkipTutorial", "popup,skip_title", "popup,skip_text", "popup,skip", "popup,go_on")


def write(name, doc):
    with open(os.path.join(HERE, name), "w") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    write("RatingMenu.csb", rating_menu())
    write("LoadingAnim.csb", loading_anim())
    write("RatingRow.csb", rating_row())
    write("SettingsMenu.csb", settings_menu())
    write("InventoryMenu.csb", inventory_menu())
    write("InventoryRow.csb", inventory_row())
    write("InventoryDiv.csb", inventory_div())
    write("LeaveMatch.csb", leave_match())
    write("SkipTutorial.csb", skip_tutorial())
