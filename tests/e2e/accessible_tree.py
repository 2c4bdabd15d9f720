#!/usr/bin/python3
"""Walks Pellavo's windows as a screen reader sees them, on the AT-SPI bus of this session.

Usage: accessible_tree.py PROGRAM [DUMP]  (inside dbus-run-session, with DISPLAY set)
Starts the accessibility bus and the program, opens the settings dialog, the help window and the
full-screen preview through their accessible actions, and fails (exit status 1, one line per
fault) on any control a screen reader could not name or operate. DUMP receives the trees.
"""
import os
import signal
import subprocess
import sys
import time

import pyatspi

WAIT = 20  # seconds for a window to appear
# Roles whose nodes a user operates; an enabled one without an action cannot be used.
OPERATED = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_CHECK_MENU_ITEM,
}

faults = []
dump = []


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def walk(node, window, path, visit):
    states = node.getState()
    names = actions(node)
    role = node.getRole()
    name = node.name or ''
    where = f'{window}: {path}/{node.getRoleName()} {name!r}'
    dump.append(f'{"  " * path.count("/")}{node.getRoleName()} {name!r} {node.description!r} {names}'
                f'{" focusable" if states.contains(pyatspi.STATE_FOCUSABLE) else ""}')
    enabled = states.contains(pyatspi.STATE_ENABLED)
    if (states.contains(pyatspi.STATE_FOCUSABLE) or names) and not name.strip():
        faults.append(f'{where}: focusable or actionable but has no name')
    if name != name.strip() or '  ' in name:
        faults.append(f'{where}: the name carries blanks that only place the text')
    if role in OPERATED and enabled and not names:
        faults.append(f'{where}: can be operated but offers no action')
    visit(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, window, f'{path}/{i}', visit)


def application(pid):
    deadline = time.time() + WAIT
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def window_named(app, name):
    deadline = time.time() + WAIT
    while time.time() < deadline:
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.name.startswith(name) and window.childCount > 0:
                return window
        time.sleep(0.1)
    faults.append(f'no window named {name!r} appeared')
    return None


def find(node, test):
    if test(node):
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find(child, test)
            if found is not None:
                return found
    return None


def press(node, action='Press'):
    names = actions(node)
    if action not in names:
        faults.append(f'{node.name!r} has no {action} action (only {names})')
        return
    node.queryAction().doAction(names.index(action))


def check(window, label, visit=lambda node: None):
    if window is not None:
        walk(window, label, '', visit)


def main():
    program = sys.argv[1]
    launcher = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                                start_new_session=True)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_QPA_PLATFORM='xcb')
    pellavo = subprocess.Popen([program], env=env, cwd=os.path.dirname(program))
    try:
        app = application(pellavo.pid)
        if app is None:
            faults.append('the program never appeared on the accessibility bus')
            return
        main_window = window_named(app, 'Pellavo')
        combo_boxes = []
        check(main_window, 'main window',
              lambda node: combo_boxes.append(node) if node.getRole() == pyatspi.ROLE_COMBO_BOX else None)
        if len(combo_boxes) != 1:
            faults.append(f'main window: {len(combo_boxes)} combo boxes, the hidden sorting box among them')

        # The settings dialog, from its menu item.
        press(find(main_window, lambda n: n.name == '設定(S)...'))
        dialog = window_named(app, '設定')
        if dialog is not None and dialog.getRole() != pyatspi.ROLE_DIALOG:
            faults.append(f'the settings window reads as {dialog.getRoleName()}, not as a dialog')
        named = {}
        spinners = []

        def note(node):
            if node.getState().contains(pyatspi.STATE_FOCUSABLE):
                named.setdefault((node.getRole(), node.name), []).append(node)
            if node.getRole() == pyatspi.ROLE_SPIN_BUTTON:
                spinners.append(node)

        check(dialog, 'settings dialog', note)
        for (role, name), nodes in named.items():
            if len(nodes) > 1:
                faults.append(f'settings dialog: {len(nodes)} controls of one kind read alike as {name!r}')
        if len(spinners) != 5:
            faults.append(f'settings dialog: {len(spinners)} spin buttons instead of five')
        for spinner in spinners:
            names = actions(spinner)
            if not {'Increase', 'Decrease'} <= set(names):
                faults.append(f'spinner {spinner.name!r} cannot step: {names}')
            try:
                spinner.queryValue()
            except NotImplementedError:
                faults.append(f'spinner {spinner.name!r} tells no value')
        width = find(dialog, lambda n: n.getRole() == pyatspi.ROLE_SPIN_BUTTON and n.name.endswith(' 幅'))
        if width is not None:
            before = width.queryValue().currentValue
            press(width, 'Increase')
            time.sleep(0.2)
            if width.queryValue().currentValue != before + 1:
                faults.append(f'the width spinner stepped from {before} to {width.queryValue().currentValue}')

        # The help window, from its menu item.
        press(find(main_window, lambda n: n.name == 'トピックの検索(I)'))
        check(window_named(app, 'はじめに - Pellavo ヘルプ'), 'help window')

        # The full-screen preview, from the thumbnail.
        press(find(main_window, lambda n: n.name == '壁紙のプレビュー'))
        preview = window_named(app, '全画面プレビュー')
        check(preview, 'preview')
    finally:
        pellavo.kill()
        pellavo.wait()
        os.killpg(launcher.pid, signal.SIGTERM)
        launcher.wait()
        if len(sys.argv) > 2:
            with open(sys.argv[2], 'w', encoding='utf-8') as out:
                out.write('\n'.join(dump) + '\n')


main()
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
