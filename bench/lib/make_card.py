#!/usr/bin/env python3
"""Builds a camera-card tree of empty files for the discovery benchmark.

Usage: make_card.py SHAPE FILES FOLDER      SHAPE: p2 | avchd | loose

- p2: CONTENTS/CLIP/<name>.XML (clip metadata naming the clip), CONTENTS/VIDEO/<name>.MXF and two audio files
  CONTENTS/AUDIO/<name>00.MXF, <name>01.MXF: four files a clip.
- avchd: PRIVATE/AVCHD/BDMV/STREAM/<n>.MTS with CLIPINF/<n>.CPI, and one PLAYLIST/00000.MPL naming every
  stream file (at most 65,535 play items), ten to a span.
- loose: .mov, .mp4, .mxf and .wav files in day folders of 250, with a sidecar .xml every tenth file.
"""
import os
import sys


def touch(path, content=b""):
    with open(path, "wb") as f:
        f.write(content)


def p2(root, files):
    dirs = {k: os.path.join(root, "CONTENTS", k) for k in ("CLIP", "VIDEO", "AUDIO")}
    for d in dirs.values():
        os.makedirs(d, exist_ok=True)
    for i in range(files // 4):
        name = f"{i:06X}"
        xml = (
            '<?xml version="1.0" encoding="UTF-8"?>\n<P2Main><ClipContent><ClipName>'
            f"{name}</ClipName><Relation><Connection><Top><ClipName>{name}</ClipName></Top></Connection>"
            "</Relation></ClipContent></P2Main>\n"
        )
        touch(os.path.join(dirs["CLIP"], name + ".XML"), xml.encode())
        touch(os.path.join(dirs["VIDEO"], name + ".MXF"))
        touch(os.path.join(dirs["AUDIO"], name + "00.MXF"))
        touch(os.path.join(dirs["AUDIO"], name + "01.MXF"))


def avchd(root, files):
    bdmv = os.path.join(root, "PRIVATE", "AVCHD", "BDMV")
    for d in ("STREAM", "CLIPINF", "PLAYLIST"):
        os.makedirs(os.path.join(bdmv, d), exist_ok=True)
    streams = (files - 1) // 2
    items = min(streams, 65535)
    mpl = bytearray(b"MPLS0200")
    mpl += bytes(64 - len(mpl))
    mpl += bytes([items >> 8, items & 0xFF, 0, 0])
    for i in range(streams):
        name = f"{i:05d}"
        touch(os.path.join(bdmv, "STREAM", name + ".MTS"))
        touch(os.path.join(bdmv, "CLIPINF", name + ".CPI"))
        if i < items:
            item = name.encode() + b"M2TS" + bytes([0, 6 if i % 10 else 1])
            item += bytes(82 - len(item))
            mpl += bytes([0, 82]) + item
    touch(os.path.join(bdmv, "PLAYLIST", "00000.MPL"), bytes(mpl))


def loose(root, files):
    extensions = ("mov", "mp4", "mxf", "wav")
    folder = None
    for i in range(files):
        if i % 250 == 0:
            folder = os.path.join(root, "SHOOT", f"DAY{i // 250:04d}")
            os.makedirs(folder, exist_ok=True)
        if i % 10 == 9:
            touch(os.path.join(folder, f"C{i - 1:06d}.xml"))
        else:
            touch(os.path.join(folder, f"C{i:06d}.{extensions[i % 4]}"))


if __name__ == "__main__":
    shape, files, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(root, exist_ok=True)
    {"p2": p2, "avchd": avchd, "loose": loose}[shape](root, files)
