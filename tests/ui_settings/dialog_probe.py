#!/usr/bin/python3
"""Reads and works the settings dialogs of one process through AT-SPI.

dialog_probe.py PID list
    One line per window, push button, check box, radio button, list and slider: role, name,
    label (the label naming it, for lists and sliders), x, y, width, height (screen), enabled
    (0/1), checked (0/1), value (sliders: the position; lists: the shown entry), tab-separated.
dialog_probe.py PID select LABEL INDEX
    Selects entry INDEX of the list labelled LABEL.
dialog_probe.py PID set LABEL VALUE
    Moves the slider labelled LABEL to VALUE.
Exit status 1 when the control is not found."""
import sys

import pyatspi

ROLES = {
    pyatspi.ROLE_FRAME: "window",
    pyatspi.ROLE_DIALOG: "window",
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_CHECK_BOX: "check",
    pyatspi.ROLE_RADIO_BUTTON: "radio",
    pyatspi.ROLE_COMBO_BOX: "list",
    pyatspi.ROLE_SLIDER: "slider",
}


def label_of(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                return relation.getTarget(i).name or ""
    return ""


def walk(node, found, depth=0):
    if node is None or depth > 60:
        return
    role = ROLES.get(node.getRole())
    if role is not None:
        states = node.getState()
        if role == "window" or states.contains(pyatspi.STATE_SHOWING):
            found.append((role, node))
    if ROLES.get(node.getRole()) == "list":
        return  # its popup menu is not wanted
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), found, depth + 1)


def controls(pid):
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app, found)
        except Exception:  # an application that went away meanwhile
            continue
    return found


def value_of(role, node):
    if role == "slider":
        return "%g" % node.queryValue().currentValue
    if role == "list":
        return node.name or ""
    return ""


def main():
    pid = int(sys.argv[1])
    command = sys.argv[2]
    found = controls(pid)
    if command == "list":
        for role, node in found:
            x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            states = node.getState()
            enabled = 1 if states.contains(pyatspi.STATE_ENABLED) else 0
            checked = 1 if states.contains(pyatspi.STATE_CHECKED) else 0
            fields = [role, node.name or "", label_of(node), x, y, w, h, enabled, checked,
                      value_of(role, node)]
            print("\t".join(str(f).replace("\t", " ") for f in fields))
        return 0
    label = sys.argv[3]
    for role, node in found:
        if label_of(node) != label:
            continue
        if command == "select" and role == "list":
            node.querySelection().selectChild(int(sys.argv[4]))
            return 0
        if command == "set" and role == "slider":
            node.queryValue().currentValue = float(sys.argv[4])
            return 0
    return 1


sys.exit(main())
