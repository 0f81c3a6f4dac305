#!/usr/bin/env python3
"""The library's folders are layers: a file under gif/<layer>/ includes
internal headers only from its own layer and the layers listed before it in
gif/CMakeLists.txt (MOYUAN_GIF_LAYERS). The public headers include no
internal one, and nothing in the library includes the programs' code.

Prints one line per include that breaks the order and exits 1 if any does.
"""
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(os.environ.get("MOYUAN_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".inc"}


def layer_order():
    text = (ROOT / "gif" / "CMakeLists.txt").read_text()
    match = re.search(r"set\(MOYUAN_GIF_LAYERS\s+([^)]*)\)", text)
    if not match:
        sys.exit("gif/CMakeLists.txt names no MOYUAN_GIF_LAYERS")
    return match.group(1).split()


def includes(path):
    return INCLUDE.findall(path.read_text(errors="replace"))


def main():
    layers = layer_order()
    rank = {name: i for i, name in enumerate(layers)}
    faults = []
    gif = ROOT / "gif"
    for path in sorted(gif.rglob("*")):
        if path.suffix not in SOURCES:
            continue
        relative = path.relative_to(ROOT)
        parts = relative.parts
        if len(parts) != 3 or parts[1] not in rank:
            faults.append(f"{relative}: not inside one of the layers {' '.join(layers)}")
            continue
        own = rank[parts[1]]
        for name in includes(path):
            target = name.split("/")
            if target[0] in ("app", "host", "cli", "tests", "bench"):
                faults.append(f"{relative}: includes {name}, a program's header")
            elif target[0] == "gif":
                if len(target) != 3 or target[1] not in rank:
                    faults.append(f"{relative}: includes {name}, outside the layers")
                elif rank[target[1]] > own:
                    faults.append(f"{relative}: includes {name}, of the later layer {target[1]}")
    for path in sorted((ROOT / "include" / "moyuan").glob("*")):
        for name in includes(path):
            if not name.startswith("moyuan/") and "/" in name:
                faults.append(f"{path.relative_to(ROOT)}: the public header includes {name}")
    for line in faults:
        print(line)
    print(f"{len(layers)} layers, {len(faults)} includes out of order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
