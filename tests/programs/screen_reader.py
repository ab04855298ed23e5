"""What a screen reader finds of the programs' windows, read over AT-SPI with pyatspi.

  screen_reader.py tree PROGRAM PID         every control of PID's window against PROGRAM's table
  screen_reader.py value PID NAME           prints the value read after the name of a push button
  screen_reader.py text PID NAME            prints the text of the edit field named NAME
  screen_reader.py press PID NAME           presses the push button named NAME, as a screen reader
                                            user does
  screen_reader.py focus PID                prints "ROLE|NAME|TEXT" of the control that has the
                                            focus (TEXT: what a field holds), or "none"
  screen_reader.py onbus PID SECONDS        exit 0 when PID's window comes on the bus in time
  screen_reader.py listen PID NAME FILE     writes "ready" to FILE, then one line per change of
                                            the description of PID's control NAME, with the
                                            description as it reads when the event comes (300 s)

Every command first waits (up to 20 s) until PID's window is on the bus. Exit 0 on success; 1,
with what differs, otherwise.
"""

import sys
import time

import pyatspi

# How a screen reader announces each kind of template control (Qt's AT-SPI roles).
ROLE = {
    "button": "push button",
    "edit": "text",
    "label": "label",
    "group": "panel",
    "list": "list",
}

# The four windows as a user meets them: every control's kind and the name read for it, in
# template order. Fields and lists are named after the label or group box that stands for them.
WINDOWS = {
    "Zantor": [
        ("group", "Communication configuration"),
        ("label", "Local IP address"),
        ("edit", "Local IP address"),
        ("label", "Port (decimal)"),
        ("edit", "Port (decimal)"),
        ("button", "Enable Server"),
        ("label", "Number of connected clients"),
        ("edit", "Number of connected clients"),
        ("label", "Number of active games"),
        ("edit", "Number of active games"),
        ("button", "Clear Event List"),
        ("button", "Shutdown Server"),
        ("group", "Events"),
        ("edit", "Events"),
    ],
    "Quillet": [
        ("button", "Done"),
        ("group", "Connect configuration"),
        ("label", "Port (decimal)"),
        ("edit", "Port (decimal)"),
        ("label", "Contact with Directory Service"),
        ("edit", "Contact with Directory Service"),
        ("label", "Server IP address"),
        ("edit", "Server IP address, number 1"),
        ("label", "."),
        ("edit", "Server IP address, number 2"),
        ("label", "."),
        ("edit", "Server IP address, number 3"),
        ("label", "."),
        ("edit", "Server IP address, number 4"),
        ("edit", "Connect configuration"),
        ("group", "Player Alias"),
        ("edit", "Player Alias"),
        ("button", "Register Alias with Server"),
        ("group", "Available Players"),
        ("list", "Available Players"),
        ("button", "Select Highlighted Player"),
        ("label", "Opponent alias"),
        ("edit", "Opponent alias"),
    ]
    + [("button", f"row {row}, column {column}") for row in (1, 2, 3) for column in (1, 2, 3)]
    + [
        ("label", "Game Status"),
        ("edit", "Game Status"),
        ("label", "Your token is"),
        ("edit", "Your token is"),
        ("label", "Move Status"),
        ("edit", "Move Status"),
    ],
    "Vorremund": [
        ("button", "Done"),
        ("list", "Event list"),
        ("button", "Clear event list"),
        ("label", "Event list"),
        ("edit", "Current state"),
        ("label", "Current state"),
    ],
    "Kestrune": [
        ("button", "Done"),
        ("label", "Machine name"),
        ("edit", "Machine name"),
        ("label", "Address Type"),
        ("edit", "Address Type"),
        ("list", "Address list"),
        ("label", "Address list"),
        ("label", "Domain Name"),
        ("edit", "Domain Name"),
        ("label", "IP Address"),
        ("edit", "IP Address"),
        ("button", "Resolve"),
        ("group", "Local computer address details"),
        ("group", "Name to IP address resolver"),
    ],
}

WAIT_S = 20


def window_of(pid, wait_s=WAIT_S):
    """The dialog of the application whose process is PID, once it is on the bus."""
    deadline = time.monotonic() + wait_s
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
                for j in range(app.childCount):
                    child = app.getChildAtIndex(j)
                    if child is not None and child.getRoleName() == "dialog" and child.childCount > 0:
                        return app, child
            except Exception:  # an application that left the bus meanwhile
                continue
        if time.monotonic() > deadline:
            sys.exit(f"FAIL: no window of process {pid} on the accessibility bus within {wait_s}s")
        time.sleep(0.2)


def controls(dialog):
    return [dialog.getChildAtIndex(i) for i in range(dialog.childCount)]


def named(dialog, role, name):
    """The one control of the role with the name (a label and its field share a name)."""
    found = [c for c in controls(dialog) if c.getRoleName() == role and c.name == name]
    if len(found) != 1:
        sys.exit(f"FAIL: {len(found)} controls '{role}' named '{name}', not one")
    return found[0]


def check_tree(program, pid):
    app, dialog = window_of(pid)
    failures = []
    if app.name != program:
        failures.append(f"the application is called '{app.name}'")
    want = sorted((ROLE[kind], name) for kind, name in WINDOWS[program])
    got = sorted((c.getRoleName(), c.name) for c in controls(dialog))
    for entry in sorted(set(want) | set(got)):
        if want.count(entry) != got.count(entry):
            failures.append(f"{got.count(entry)} x {entry}, expected {want.count(entry)}")
    unnamed = [c.getRoleName() for c in controls(dialog) if not c.name]
    if unnamed:
        failures.append(f"controls without a name: {unnamed}")
    if failures:
        print(f"FAIL: {program} (window '{dialog.name}'):")
        for failure in failures:
            print(f"   {failure}")
        return 1
    print(f"ok: {program}: all {len(got)} controls of '{dialog.name}' have their role and name")
    return 0


def text_of(control):
    try:
        text = control.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount).replace("\n", " ")


def print_focus(pid):
    _, dialog = window_of(pid)
    focused = [c for c in controls(dialog) if c.getState().contains(pyatspi.STATE_FOCUSED)]
    if not focused:
        print("none")
    else:
        control = focused[0]
        print(f"{control.getRoleName()}|{control.name}|{text_of(control)}")
    return 0


LISTEN_S = 300


def listen(pid, name, path):
    from gi.repository import GLib

    out = open(path, "w", buffering=1)

    def on_event(event):
        try:
            if event.source.name == name and event.source.get_application().get_process_id() == pid:
                out.write(f"{event.source.description}\n")
        except Exception:  # a control that left the bus meanwhile
            pass

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-description")
    window_of(pid)

    # Ready once the loop runs: the program hears of the new listener only from the registry.
    def ready():
        out.write("ready\n")
        return False

    GLib.timeout_add(1000, ready)
    GLib.timeout_add_seconds(LISTEN_S, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "tree" and len(argv) == 4:
        return check_tree(argv[2], int(argv[3]))
    if command == "focus" and len(argv) == 3:
        return print_focus(int(argv[2]))
    if command == "onbus" and len(argv) == 4:
        window_of(int(argv[2]), float(argv[3]))
        return 0
    if command == "listen" and len(argv) == 5:
        return listen(int(argv[2]), argv[3], argv[4])
    if command in ("value", "text", "press") and len(argv) == 4:
        _, dialog = window_of(int(argv[2]))
        role = ROLE["edit"] if command == "text" else ROLE["button"]
        control = named(dialog, role, argv[3])
        if command == "value":
            print(control.description)
        elif command == "text":
            text = control.queryText()
            print(text.getText(0, text.characterCount))
        else:
            action = control.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "Press" not in names:
                sys.exit(f"FAIL: '{argv[3]}' has no Press action, only {names}")
            action.doAction(names.index("Press"))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
