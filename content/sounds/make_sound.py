#!/usr/bin/env python3
"""Synthesizes one sound from a written recipe (JSON) with sox.

A recipe holds "voices": each voice is a list of segments played one after another, and the voices are
mixed. A segment is one of
  {"note": "A4", "length": 0.25, "wave": "triangle", "effects": "fade 0.01 -0 0.1"}
  {"synth": "0.2 sine 300-900"}                 (raw arguments of sox's synth effect)
  {"rest": 0.5}
Optional top-level keys: "rate" (default 44100), "channels" (default 1), "effects" (sox effects applied to
the mix, e.g. "reverb 40 gain -n -3").
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

NOTES = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def fail(message):
    sys.exit("make_sound: " + message)


def frequency(name):
    """Frequency of a note name such as A4, C#5 or Bb3 (A4 = 440 Hz)."""
    try:
        step = NOTES[name[0].upper()]
        rest = name[1:]
        if rest[:1] == "#":
            step, rest = step + 1, rest[1:]
        elif rest[:1] == "b":
            step, rest = step - 1, rest[1:]
        octave = int(rest)
    except (KeyError, ValueError, IndexError):
        fail(f"bad note name {name!r}")
    return 440.0 * 2 ** ((step + (octave - 4) * 12) / 12)


def sox(args):
    result = subprocess.run(["sox"] + args, capture_output=True, text=True)
    if result.returncode != 0:
        fail("sox " + " ".join(args) + ": " + result.stderr.strip())


def render_segment(segment, path, rate):
    base = ["-n", "-r", str(rate), "-c", "1", "-b", "16", path]
    if "rest" in segment:
        sox(base + ["trim", "0", str(float(segment["rest"]))])
    elif "note" in segment:
        length = float(segment.get("length", 0.25))
        wave = segment.get("wave", "sine")
        sox(base + ["synth", str(length), wave, "%.3f" % frequency(segment["note"])] +
            shlex.split(segment.get("effects", "fade 0.005 -0 0.05")))
    elif "synth" in segment:
        sox(base + ["synth"] + shlex.split(segment["synth"]) + shlex.split(segment.get("effects", "")))
    else:
        fail(f"segment without note, synth or rest: {segment}")


def main():
    if len(sys.argv) != 3:
        fail("usage: make_sound.py RECIPE.json OUT.ogg")
    recipe_path, out = sys.argv[1], sys.argv[2]
    with open(recipe_path, encoding="utf-8") as f:
        recipe = json.load(f)
    rate = int(recipe.get("rate", 44100))
    voices = recipe.get("voices")
    if not voices:
        fail(f"{recipe_path}: no voices")
    with tempfile.TemporaryDirectory() as tmp:
        voice_files = []
        for v, voice in enumerate(voices):
            parts = []
            for s, segment in enumerate(voice):
                path = os.path.join(tmp, f"v{v}_{s}.wav")
                render_segment(segment, path, rate)
                parts.append(path)
            voice_path = os.path.join(tmp, f"v{v}.wav")
            sox(parts + [voice_path] if len(parts) > 1 else [parts[0], voice_path])
            voice_files.append(voice_path)
        mix = voice_files if len(voice_files) == 1 else ["-m"] + voice_files
        sox(mix + ["-c", str(recipe.get("channels", 1)), out] + shlex.split(recipe.get("effects", "")))


if __name__ == "__main__":
    main()
