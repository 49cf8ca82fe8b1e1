#!/usr/bin/python3
# The program's own toolkit dialogs, seen and used through the desktop's
# accessibility layer (AT-SPI) as a screen reader would: the window's title,
# its texts and buttons, and a press of one of them. The web driver cannot
# reach them: they are the program's windows, not the page's.
#
#   dialogs.py APP show                  JSON list of APP's open dialogs
#   dialogs.py APP press LABEL [TEXT]    types TEXT into the one open dialog's
#                                        entry (when given), then presses its
#                                        button LABEL; exit status 1 when there
#                                        is no such dialog or button
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

DIALOG_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG}
MAX_DEPTH = 12  # a message dialog is a few boxes deep


def descendants(node, depth=0):
    if depth > MAX_DEPTH:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def dialogs(app_name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != app_name:
            continue
        # Only the top-level windows' roles are read: the main window's web
        # view holds a large tree that is never walked.
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and window.get_role() in DIALOG_ROLES:
                yield window


def describe(window):
    parts = list(descendants(window))
    box = window.get_extents(Atspi.CoordType.SCREEN)
    return {
        'title': window.get_name(),
        'texts': [p.get_name() for p in parts if p.get_role() == Atspi.Role.LABEL and p.get_name()],
        'buttons': [p.get_name() for p in parts if p.get_role() == Atspi.Role.PUSH_BUTTON],
        'entries': [Atspi.Text.get_text(p, 0, -1) for p in parts if p.get_role() == Atspi.Role.TEXT],
        'box': {'x': box.x, 'y': box.y, 'width': box.width, 'height': box.height},
    }


def press(window, label, text):
    parts = list(descendants(window))
    if text is not None:
        entries = [p for p in parts if p.get_role() == Atspi.Role.TEXT]
        if len(entries) != 1:
            return False
        Atspi.EditableText.set_text_contents(entries[0], text)
    buttons = [p for p in parts if p.get_role() == Atspi.Role.PUSH_BUTTON and p.get_name() == label]
    if len(buttons) != 1:
        return False
    return Atspi.Action.do_action(buttons[0], 0)


def main(argv):
    app_name, command = argv[1], argv[2]
    found = list(dialogs(app_name))
    if command == 'show':
        print(json.dumps([describe(w) for w in found], ensure_ascii=False))
        return 0
    if command == 'press' and len(found) == 1:
        return 0 if press(found[0], argv[3], argv[4] if len(argv) > 4 else None) else 1
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
