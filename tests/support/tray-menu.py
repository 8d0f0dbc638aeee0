#!/usr/bin/python3
"""Reads or clicks the menu of the status-notifier item that the program under test registered
with the test watcher, over com.canonical.dbusmenu.

  tray-menu.py layout          one line per top-level entry: "-" for a separator, else
                               label<TAB>enabled (exit 1 while no item is there)
  tray-menu.py tree            the whole menu, each submenu opened first as a host opens it:
                               two blanks per level, "-" for a separator, else the label
  tray-menu.py click LABEL     sends "clicked" to the top-level entry with that label
  tray-menu.py layout LABEL... the entries of the submenu reached through those labels, each
                               submenu on the way opened as a host opens it (AboutToShow and
                               "opened"); exit 3 when a label is not there
  tray-menu.py click LABEL...  opens the submenus of all but the last label, clicks the last
  tray-menu.py ids LABEL...    opens the submenu reached through the labels and, at once, every
                               submenu in it (AboutToShowGroup, as a host that shows them all),
                               then prints the whole exported menu: id<TAB>depth<TAB>label per
                               entry ("-" for a separator's label)
  tray-menu.py serve           answers many requests in one process: each line on standard input
                               holds the arguments of one of the above, separated by tabs; its
                               output follows, then a line of "\x04" and its exit code
"""
import re
import sys

import dbus

bus = dbus.SessionBus()


def item():
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                        dbus_interface="org.freedesktop.DBus.Properties")
    if not items:
        sys.exit(1)
    service, path = items[-1].split("/", 1)
    obj = bus.get_object(service, "/" + path)
    menu_path = obj.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    return bus.get_object(service, menu_path)


def shown(label):
    """The label as a host shows it: "_x" marks x as the shortcut key, "__" is one "_"."""
    return re.sub(r"_(.)", r"\1", label)


def entries(menu, parent=0):
    _, layout = menu.GetLayout(parent, 1, dbus.Array([], signature="s"),
                               dbus_interface="com.canonical.dbusmenu")
    for child in layout[2]:
        ident, props = child[0], child[1]
        if not props.get("visible", True):  # a dbus.Boolean, never the object False
            continue
        yield ident, props


def tree(menu, ident=0, depth=0):
    if ident:
        # A submenu fills itself when a host says it opens.
        menu.AboutToShow(ident, dbus_interface="com.canonical.dbusmenu")
        menu.Event(ident, "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")
    _, layout = menu.GetLayout(ident, 1, dbus.Array([], signature="s"),
                               dbus_interface="com.canonical.dbusmenu")
    for child in layout[2]:
        child_id, props = child[0], child[1]
        if not props.get("visible", True):
            continue
        if props.get("type") == "separator":
            print("  " * depth + "-")
            continue
        print("  " * depth + shown(props.get("label", "")))
        if props.get("children-display") == "submenu":
            tree(menu, child_id, depth + 1)


def find(menu, parent, label):
    for ident, props in entries(menu, parent):
        if props.get("type") != "separator" and shown(props.get("label", "")) == label:
            return ident
    sys.exit(3)


def open_submenu(menu, ident):
    menu.AboutToShow(dbus.Int32(ident), dbus_interface="com.canonical.dbusmenu")
    menu.Event(ident, "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface="com.canonical.dbusmenu")


def walk(menu, labels):
    """The id of the submenu reached through the labels, each opened on the way."""
    parent = 0
    for label in labels:
        parent = find(menu, parent, label)
        open_submenu(menu, parent)
    return parent


def exported(menu, layout, depth):
    for child in layout[2]:
        ident, props = child[0], child[1]
        if not props.get("visible", True):
            continue
        label = "-" if props.get("type") == "separator" else shown(props.get("label", ""))
        print("%d\t%d\t%s" % (ident, depth, label))
        exported(menu, child, depth + 1)


def run(args):
    menu = item()
    if args[0] == "layout":
        for _, props in entries(menu, walk(menu, args[1:])):
            if props.get("type") == "separator":
                print("-")
            else:
                print("%s\t%s" % (shown(props.get("label", "")), bool(props.get("enabled", True))))
    elif args[0] == "tree":
        tree(menu)
    elif args[0] == "click":
        ident = find(menu, walk(menu, args[1:-1]), args[-1])
        menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")
    elif args[0] == "ids":
        parent = walk(menu, args[1:])
        inner = [ident for ident, props in entries(menu, parent) if props.get("children-display") == "submenu"]
        if inner:
            menu.AboutToShowGroup(dbus.Array(inner, signature="i"), dbus_interface="com.canonical.dbusmenu")
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu")
        exported(menu, layout, 0)
    else:
        sys.exit(2)


def serve():
    for line in sys.stdin:
        try:
            run(line.rstrip("\n").split("\t"))
            code = 0
        except SystemExit as e:
            code = e.code if isinstance(e.code, int) else 1
        except dbus.DBusException as e:
            print(e, file=sys.stderr)
            code = 4
        print("\x04%d" % code, flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve()
    else:
        run(sys.argv[1:])
