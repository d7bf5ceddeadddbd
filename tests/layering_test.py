#!/usr/bin/env python3
"""Libraries depend one way. Fails, naming the file and the line, when a file
includes a header of a library above its own, or when code outside the layer
includes a header of Qt, SQLite or a speech engine.

Usage: layering_test.py <source folder>
"""

import pathlib
import re
import sys

# Each library and the libraries it may include, besides itself.
MAY_INCLUDE = {
    "platform/core": set(),
    "platform/pictures": {"platform/core"},
    "platform/files": {"platform/core", "platform/pictures"},
    "platform/store": {"platform/core", "platform/pictures", "platform/files"},
    "platform/speech": {"platform/core"},
    "platform/spelling": {"platform/core"},
    "platform/ui": {"platform/core", "platform/pictures", "platform/files", "platform/store", "platform/speech",
                    "platform/spelling"},
}
LAYER = set(MAY_INCLUDE)
MAY_INCLUDE["layout"] = LAYER
MAY_INCLUDE["board"] = LAYER | {"layout"}
MAY_INCLUDE["setup"] = LAYER | {"layout", "board"}
MAY_INCLUDE["app"] = LAYER | {"layout", "board", "setup"}

# What only the layer includes.
UNDERNEATH = re.compile(r'#include\s*<(Q[A-Za-z]+|sqlite3\.h|speech-dispatcher/|libspeechd|espeak-ng/|pulse/|hunspell)')
PROJECT_INCLUDE = re.compile(r'#include\s*"([a-z_]+(?:/[a-z_]+)*)/[a-z_]+\.h"')


def library_of(path):
    parts = path.parts
    for depth in (2, 1):
        candidate = "/".join(parts[:depth])
        if candidate in MAY_INCLUDE:
            return candidate
    return None


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(root)
        library = library_of(relative)
        if library is None:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if not library.startswith("platform/") and UNDERNEATH.search(line):
                faults.append(f"{relative}:{number}: only the layer includes this: {line.strip()}")
            match = PROJECT_INCLUDE.search(line)
            if not match:
                continue
            included = library_of(pathlib.Path(match.group(1) + "/x.h"))
            if included and included != library and included not in MAY_INCLUDE[library]:
                faults.append(f"{relative}:{number}: {library} may not include {included}: {line.strip()}")
    for fault in faults:
        print(fault)
    if not faults:
        print("every library includes only those below it")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
