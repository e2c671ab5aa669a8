#!/usr/bin/env python3
"""Writes the small stand-in scenes under assets/scenes/ (build indexes 0 to 5).

The level scenes hold nine small levels each, laid out the way the level registry
reads them; the real mazes replace them when the level builder lands.
Run from the repository root: tools/make_standin_scenes.py
"""
import json
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "assets", "scenes")


def obj(name, children=None, components=None, **kw):
    o = {"name": name}
    o.update(kw)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def pickup(name, tag, x, z):
    return obj(name, tag=tag, position=[x, 0.5, z],
               children=[obj("Body"), obj("Taken", active=False)])


def level(number, slot):
    ox = (slot - 1) * 40.0  # levels side by side
    size = 3 + slot  # pieces per row
    pieces = []
    for i in range(size * 2):
        pieces.append(obj("Piece %d" % (i + 1), tag="Ground", layer=13,
                          position=[ox + (i % size) * 2.0, 0, (i // size) * 2.0],
                          children=[obj("Marker", active=False)]))
    keys = [obj("Key %d" % (k + 1), tag="Key", position=[ox + 2.0 * k, 0.5, 2.0],
                children=[obj("Taken", active=False)]) for k in range(slot % 4)]
    content = obj("Content", children=[
        obj("Labirent", children=pieces),
        obj("KeysSmall", children=keys),
        obj("KeysBig", children=[obj("Big Key")]),
        obj("StartPos", position=[ox, 0.5, 0]),
        obj("ShowLevelRef", position=[ox + size, 0, 2]),
        obj("Bird_Follow", position=[ox + size, 12, -6]),
        obj("Hints", children=[pickup("Hint", "AddHint", ox + 1, 1)]),
        obj("Times", children=[pickup("Time", "AddTime", ox + 3, 1)]),
        obj("Heals", children=[pickup("Heal", "Heal", ox + 5, 1)]),
        obj("Coins", children=[pickup("Coin %d" % (c + 1), "Coin", ox + c, 3) for c in range(3)]),
        obj("EndDoor", tag="EndDoor", position=[ox + size * 2, 0, 2]),
    ])
    return obj(str(number), children=[content], components=[
        {"type": "LevelTime", "fields": {"_time": 300 - 5 * (number - 1)}},
        {"type": "HintNumbers", "fields": {"hint_Numbers": [1, 2, size + 2]}},
    ])


def level_scene(index):
    first = (index - 3) * 9 + 1
    holder = obj("Level Holder", id="holder", components=[
        {"type": "Objects", "fields": {
            "distanceFromRefPos": 18.0,
            "_animCurve": [[0, 0, 0, 0], [1, 1, 0, 0]],
            "char_Cam": "#charCam", "bird_Cam": "#birdCam",
            "YOUWINMenu": "#win", "InGameCanvas": "#inGame", "LoadingScreen": "#loading",
            "LoseMenu": "#lose", "AreUSureMenu": "#sure", "Joystick": "#stick",
            "birdController": "#birdControls", "coinSoundsParent": "#coinSounds",
            "InGameSkillMenu": "#skillShop", "bigHealthBar": "#bigBar",
            "smallHealthBar": "#smallBar"}},
        {"type": "GameManager"},
    ], children=[level(first + i, i + 1) for i in range(9)])
    in_game = obj("In-game screen", id="inGame",
                  children=[obj("Panel %d" % i) for i in range(11)])
    canvas = obj("Canvas", children=[
        in_game,
        obj("Small health bar", id="smallBar"), obj("Big health bar", id="bigBar", active=False),
        obj("Touch stick", id="stick"), obj("Bird controls", id="birdControls", active=False),
        obj("Skill shop", id="skillShop", active=False),
        obj("Win menu", id="win", active=False), obj("Lose menu", id="lose", active=False),
        obj("Are you sure", id="sure", active=False),
        obj("Loading screen", id="loading", active=False),
    ])
    return {
        "format": "mazewing-scene", "version": 1,
        "comment": "Levels %d to %d (stand-in layout)" % (first, first + 8),
        "objects": [
            holder,
            obj("Player Camera", id="charCam", position=[0, 3, -6]),
            obj("Bird Camera", id="birdCam", active=False),
            obj("Coin sounds", id="coinSounds", children=[obj("Coin sound %d" % i, active=False) for i in range(9)]),
            canvas,
        ],
    }


def home_scene(name, comment):
    return {"format": "mazewing-scene", "version": 1, "comment": comment,
            "objects": [obj(name), obj("Canvas")]}


def main():
    os.makedirs(OUT, exist_ok=True)
    scenes = [
        ("title.json", home_scene("Title", "Build 0: the first scene: title, then home")),
        ("home.json", home_scene("Home", "Build 1: home screen: level pages, wheel, settings")),
        ("store.json", home_scene("Store", "Build 2: the store and its preview")),
        ("levels-1.json", level_scene(3)),
        ("levels-2.json", level_scene(4)),
        ("levels-3.json", level_scene(5)),
    ]
    for file, scene in scenes:
        with open(os.path.join(OUT, file), "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
    with open(os.path.join(OUT, "build.json"), "w") as f:
        json.dump({"format": "mazewing-build", "version": 1,
                   "scenes": [s[0] for s in scenes]}, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
