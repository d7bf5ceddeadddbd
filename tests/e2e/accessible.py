#!/usr/bin/python3
"""Finds the real program's windows, menus and controls by name in the
accessibility tree (AT-SPI), as a screen reader sees them, so that the
real-window test clicks where a control is and not at fixed pixels.

Usage:
  accessible.py centre APP STEP...   prints "x y", the screen centre of the
                                     accessible that the steps lead to
  accessible.py extents APP STEP...  prints "x y width height", its place and
                                     size on the screen
  accessible.py gone APP WINDOW      waits until no window of that name is left
  accessible.py focused APP STEP...  waits until the keyboard focus is on the
                                     accessible that the last step names,
                                     among those the steps before lead to
  accessible.py dump APP             prints the tree, for a failure's log

A step is "role:name" or ":name" (any role); each step is looked for,
nearest first, among the descendants of the one before, starting at the
application. Waits until the accessible shows on screen; gives up after
--timeout seconds (default 10) with status 1.
"""

import argparse
import collections
import sys
import time

import pyatspi


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def children(accessible):
    try:
        return [c for c in accessible if c is not None]
    except Exception:  # an accessible that went away while being read
        return []


def matches(accessible, step):
    role, _, name = step.partition(":")
    try:
        return accessible.name == name and (not role or accessible.getRoleName() == role)
    except Exception:
        return False


def nearest(root, step):
    queue = collections.deque(children(root))
    while queue:
        accessible = queue.popleft()
        if matches(accessible, step):
            return accessible
        queue.extend(children(accessible))
    return None


def extents(accessible):
    try:
        if not accessible.getState().contains(pyatspi.STATE_SHOWING):
            return None
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    return box if box.width > 0 and box.height > 0 else None


def find(app_name, steps):
    accessible = application(app_name)
    for step in steps:
        if accessible is None:
            return None
        accessible = nearest(accessible, step)
    return accessible


def focused(root):
    """The accessible under root that has the keyboard focus. The nearest
    is taken: a tab list that has the focus marks its selected tab as
    focused too."""
    queue = collections.deque(children(root))
    while queue:
        accessible = queue.popleft()
        try:
            if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                return accessible
        except Exception:
            continue
        queue.extend(children(accessible))
    return None


def until(timeout, probe):
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def dump(accessible, depth=0, out=sys.stdout):
    box = extents(accessible)
    where = f" at {box.x},{box.y} {box.width}x{box.height}" if box else ""
    try:
        print(f"{'  ' * depth}{accessible.getRoleName()} '{accessible.name}'{where}", file=out)
    except Exception:
        return
    for child in children(accessible):
        dump(child, depth + 1, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=10)
    parser.add_argument("command", choices=["centre", "extents", "gone", "focused", "dump"])
    parser.add_argument("app")
    parser.add_argument("steps", nargs="*")
    args = parser.parse_args()

    if args.command == "dump":
        app = until(args.timeout, lambda: application(args.app))
        if app is None:
            print(f"no application named {args.app} in the accessibility tree", file=sys.stderr)
            return 1
        dump(app)
        return 0

    if args.command == "gone":
        window = args.steps[0]
        app_gone = lambda: application(args.app) is None
        window_gone = lambda: app_gone() or not any(c.name == window for c in children(application(args.app)))
        if until(args.timeout, window_gone):
            return 0
        print(f"the window {window} is still there", file=sys.stderr)
        return 1

    if args.command == "focused":
        seen = [None]

        def on_target():
            root = find(args.app, args.steps[:-1])
            seen[0] = focused(root) if root is not None else None
            return seen[0] is not None and matches(seen[0], args.steps[-1])

        if until(args.timeout, on_target):
            return 0
        try:
            now = f"{seen[0].getRoleName()}:{seen[0].name}" if seen[0] is not None else "nothing"
        except Exception:
            now = "something that went away"
        print(f"the focus is on {now}, not on {args.steps[-1]}", file=sys.stderr)
        return 1

    def box():
        accessible = find(args.app, args.steps)
        return extents(accessible) if accessible is not None else None

    found = until(args.timeout, box)
    if found is None:
        print(f"not found on screen: {' > '.join(args.steps)}", file=sys.stderr)
        return 1
    if args.command == "extents":
        print(found.x, found.y, found.width, found.height)
    else:
        print(found.x + found.width // 2, found.y + found.height // 2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
