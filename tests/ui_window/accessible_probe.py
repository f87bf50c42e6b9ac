#!/usr/bin/python3
"""Prints what assistive software sees of one process's windows, one line per push button,
progress bar, status bar and dialog: role, name, x, y, width, height (screen), enabled (0/1),
value (progress bars; else 0), tab-separated. Usage: accessible_probe.py PID"""
import sys

import pyatspi

ROLES = {
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_PROGRESS_BAR: "progress",
    pyatspi.ROLE_STATUS_BAR: "status",
    pyatspi.ROLE_FRAME: "frame",
    pyatspi.ROLE_DIALOG: "dialog",
    pyatspi.ROLE_ALERT: "dialog",
}


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    role = ROLES.get(node.getRole())
    if role is not None:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        enabled = 1 if node.getState().contains(pyatspi.STATE_ENABLED) else 0
        value = 0.0
        if role == "progress":
            value = node.queryValue().currentValue
        name = (node.name or "").replace("\t", " ")
        print(f"{role}\t{name}\t{x}\t{y}\t{w}\t{h}\t{enabled}\t{value:.4f}")
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app)
        except Exception:  # an application that went away meanwhile
            continue


main()
