"""Prints the role and name of each shown window of the running program, as
assistive technology reads them over AT-SPI: one "role<TAB>name" line each."""
import pyatspi

for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.name != "wordlark":
        continue
    for window in app:
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            print(f"{window.getRoleName()}\t{window.name}")
